#include "driver/option_checks.h"

#include <cmath>
#include <sstream>

#include "expansion/expand_list.h"
#include "messages/fatal.h"
#include "model/lattice.h"

std::string start_temperature_problem(const Options& options) {
    const double t = options.temperature;
    if (t >= 0.0 && std::isfinite(t)) return "";
    std::ostringstream message;
    message << "The -t value must be a finite temperature of 0 or more, not " << t
            << ": the cooling could never end";
    return message.str();
}

std::string fine_temperature_problem(const Options& options) {
    const double t = options.fine_temperature;
    if (!is_two_stage(options) || options.refine == 1 || (t >= 0.0 && std::isfinite(t))) return "";
    std::ostringstream message;
    message << "The -t2 value must be a finite temperature of 0 or more, not " << t
            << ": it is the fixed temperature of the fine-tuning";
    return message.str();
}

std::string move_bond_limit_problem(const Options& options) {
    const double limit = options.move_bond_limit;
    if (limit >= min_bead_spacing) return "";
    std::ostringstream message;
    message << "The -d1 value must be at least " << min_bead_spacing
            << ", the bead spacing of the lattice chain, not " << limit << ": below it no bead can move";
    return message.str();
}

std::string expansion_index_problem(const Options& options) {
    const double index = options.expansion_index;
    if (!is_two_stage(options) || (index > 0.0 && std::isfinite(index))) return "";
    std::ostringstream message;
    message << "The -e value must be a positive number, not " << index << ": the expansion scales the "
            << coarse_bead_size(options) << " chain by 10 x -e";
    return message.str();
}
