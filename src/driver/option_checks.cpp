/*
 * Refuses option values that a run cannot use, before they reach the model. Each check takes the
 * scanned options and returns a message, or an empty text when it finds nothing wrong.
 * check_options walks the table of checks and passes the first message to fail, so one problem is
 * reported at a time. The checks of single values sit outside the unnamed namespace because other
 * code may call them on their own. Ensemble sizes have their own entry point, since they depend on
 * the settled stages.
 */
#include "chromlat/driver/option_checks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <sstream>

#include "chromlat/driver/ensemble_files.h"
#include "chromlat/driver/option_table.h"
#include "chromlat/ensemble/ensemble_size.h"
#include "chromlat/expansion/expand_list.h"
#include "chromlat/messages/fatal.h"
#include "chromlat/model/exclusion_grid.h"
#include "chromlat/model/lattice.h"

namespace {

// -holdout leaves out less than half of the measured pairs: the fit must see most of the map.
constexpr double max_holdout_share = 0.5;

// Integer options whose value is checked: beyond an int, atoi's result would be checked
// instead of the number given (99999999999999999999 reads as -1, 4294967297 as 1).
const char* const checked_integers[] = {"-rwindow", "-rsweeps", "-verbose", "-cost"};

// One base pair: a finer bin holds nothing, and smaller values only round to it.
constexpr double smallest_resolution_mb = 1e-6;

// Reads the overflow notes that the scan left in out_of_range, because the int field itself no
// longer shows what was typed. Only the first note about a listed option is reported.
std::string integer_range_problem(const Options& options) {
    for (const auto& [name, text] : options.out_of_range) {
        const std::string& given = name;  // clang 14 cannot capture a structured binding
        // The lambda compares a std::string with each name, so the text is matched and not the
        // pointer. A note about an option outside checked_integers is passed over, and its
        // overflow stops nothing.
        if (std::find_if(std::begin(checked_integers), std::end(checked_integers),
                         [&](const char* checked) { return given == checked; }) == std::end(checked_integers))
            continue;
        return "The " + name + " value " + text +
               " is out of range: an integer option takes whole numbers from " + std::to_string(INT_MIN) +
               " to " + std::to_string(INT_MAX);
    }
    return "";
}

// The whole text is one finite number above 0.
bool positive_number(const std::string& text) {
    // strtod leaves end at the first character it did not use. For "2x" that is the x, so the text
    // is refused, where atof would have read 2.
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The empty text needs its own test, as end then already points at the closing zero. A nan
    // fails value > 0, and "1e400" overflows to infinity and fails isfinite.
    return !text.empty() && *end == '\0' && value > 0.0 && std::isfinite(value);
}

std::string contact_options_problem(const Options& options) {
    if (uses_contacts(options) && option_given(options, &Options::input, "-i"))
        return "Give either -i (target distances) or -contacts (contact counts), not both";
    if (uses_contacts(options) && option_given(options, &Options::low_input, "-i2"))
        return "-i2 cannot be used with -contacts: the coarse targets are made from the same contacts";
    // -chrom and -weight act on a contact file only, so without -contacts they are refused and not
    // silently ignored.
    if (!uses_contacts(options) && option_given(options, &Options::chrom, "-chrom"))
        return "-chrom selects a chromosome of a -contacts cooler file; there is no -contacts";
    if (!uses_contacts(options) && option_given(options, &Options::weight, "-weight"))
        return "-weight picks the weights of a -contacts cooler file; there is no -contacts";
    if (options.balance != "limited" && options.balance != "0" && options.balance != "1")
        return "The -balance value must be 1, 0 or limited, not \"" + options.balance + "\"";
    // by-zeros counts as exponent_by_sparsity in one stage and as exponent_by_stages in two, so
    // asking both accepts the word whatever the stage count. Only what is left must be a number,
    // which given_exponent later reads with atof.
    if (!chooses_exponent(options) && !exponent_by_stages(options) && !exponent_by_sparsity(options) &&
        !positive_number(options.alpha))
        return "The -alpha value must be by-zeros, by-stages, auto or a positive number, not " +
               options.alpha;
    if (options.complete != "auto" && options.complete != "0" && options.complete != "1")
        return "The -complete value must be 1, 0 or auto, not \"" + options.complete + "\"";
    if (options.stages != "auto" && options.stages != "1" && options.stages != "2")
        return "The -stages value must be 1, 2 or auto, not \"" + options.stages + "\"";
    if (options.verbose != 0 && options.verbose != 1)
        return "The -verbose value must be 0 or 1, not " + std::to_string(options.verbose);
    return "";
}

std::string holdout_problem(const Options& options) {
    const double share = options.holdout;
    // The condition states what is allowed and negates it, so a nan, which fails every comparison,
    // is refused too. 0.49 passes, while 0.5 and -0.1 do not.
    if (!(share == 0.0 || (share > 0.0 && share < max_holdout_share))) {
        std::ostringstream message;
        message << "The -holdout value must be a share above 0 and below " << max_holdout_share
                << " (0 leaves no pair out), not " << share;
        return message.str();
    }
    if (holds_out(options) && !uses_contacts(options))
        return "-holdout leaves measured contacts out of the fit; there is no -contacts";
    return "";
}

std::string missing_input_problem(const Options& options) {
    // option_given compares with the default of the table, so "-i none" counts as no input.
    if (!option_given(options, &Options::input, "-i") && !uses_contacts(options))
        return "you should insert a target distances file";
    return "";
}

std::string resolution_problem(const Options& options) {
    const double resolution = options.resolution;
    // A nan fails the first comparison and goes on to the message. Text that atof cannot read
    // becomes 0, which is below the smallest bin and is refused as well.
    if (resolution >= smallest_resolution_mb && std::isfinite(resolution)) return "";
    std::ostringstream message;
    if (std::isnan(resolution)) {
        message << "The -res value is not a number (" << resolution << ")";
    } else {
        message << "The -res value must be a finite bin size of at least " << smallest_resolution_mb
                << " Mb (1 bp), not " << resolution;
    }
    message << ": give the target resolution in Mb, for example -res 0.5";
    return message.str();
}

std::string missing_low_input_problem(const Options& options) {
    // With -contacts the coarse targets come from the same counts, so only a two-stage run from -i
    // needs the second matrix.
    if (is_two_stage(options) && !option_given(options, &Options::low_input, "-i2") &&
        !uses_contacts(options))
        return "you should insert a low-resolution target distances file";
    return "";
}

// Values that make no sense for excluded volume, the refinement or the finish.
std::string model_options_problem(const Options& options) {
    // The chain stops at the first bad value, so the stream holds at most one message; it stays
    // empty when all are fine.
    std::ostringstream message;
    // Both ends are allowed. Writing the range as a negated condition also catches nan.
    if (!(options.exclude >= 0.0 && options.exclude <= max_exclusion_radius)) {
        message << "The -exclude value must be a distance from 0 to " << max_exclusion_radius
                << " lattice units, not " << options.exclude;
    } else if (options.refine != "0" && options.refine != "1" && options.refine != "segments" &&
               options.refine != "auto") {
        message << "The -refine value must be 0, 1, segments or auto, not " << options.refine;
    } else if (options.finish != "0" && options.finish != "1" && options.finish != "auto") {
        message << "The -finish value must be 0, 1 or auto, not " << options.finish;
    } else if (options.embed != "0" && options.embed != "1" && options.embed != "auto") {
        message << "The -embed value must be 0, 1 or auto, not " << options.embed;
    } else if (options.refine_window < 1) {
        // The comparison is on an int that atoi made. It can be relied on because
        // integer_range_problem runs earlier and has refused numbers beyond an int.
        message << "The -rwindow value must be a whole number of beads from 1 on, not "
                << options.refine_window;
    } else if (options.refine_sweeps < 1) {
        message << "The -rsweeps value must be a whole number of moves per bead from 1 on, not "
                << options.refine_sweeps;
    } else if (!(options.refine_t0 > 0.0 && std::isfinite(options.refine_t0))) {
        message << "The -rt value must be a temperature above 0, not " << options.refine_t0;
    }
    return message.str();
}

std::string seed_problem(const Options& options) {
    // The scan fills refused only when parse_seed rejects the text. An unset seed has neither a
    // number nor a refused text and passes, and the dereference below is reached only with a text
    // present.
    if (!options.seed.refused) return "";
    return "The -seed value must be an unsigned 32-bit decimal number (0 to 4294967295), not \"" +
           *options.seed.refused + "\"";
}

// -0 passes t >= 0, but exp(-delta / -0) keeps every move that raises the cost.
bool is_temperature(double t) { return t >= 0.0 && std::isfinite(t) && !std::signbit(t); }

}  // namespace

std::string start_temperature_problem(const Options& options) {
    const double t = options.temperature;
    if (is_temperature(t)) return "";
    std::ostringstream message;
    message << "The -t value must be a finite temperature of 0 or more, not " << t
            << ": the cooling could never end";
    return message.str();
}

std::string fine_temperature_problem(const Options& options) {
    const double t = options.fine_temperature;
    // The fixed temperature belongs to the fine-tuning, which a one-stage run or a refined one
    // does not do, so a bad -t2 is let through there. With -contacts, -refine auto counts as
    // refining.
    if (!is_two_stage(options) || refines(options) || is_temperature(t)) return "";
    std::ostringstream message;
    message << "The -t2 value must be a finite temperature of 0 or more, not " << t
            << ": it is the fixed temperature of the fine-tuning";
    return message.str();
}

std::string move_bond_limit_problem(const Options& options) {
    const double limit = options.move_bond_limit;
    // A limit equal to the spacing is accepted, and a nan fails the comparison and is refused.
    if (limit >= min_bead_spacing) return "";
    std::ostringstream message;
    message << "The -d1 value must be at least " << min_bead_spacing
            << ", the bead spacing of the lattice chain, not " << limit << ": below it no bead can move";
    return message.str();
}

std::string expansion_index_problem(const Options& options) {
    const double index = options.expansion_index;
    // A contact file's bin size, which sets the coarse bead the message names, is read later.
    if (uses_contacts(options) && !options.contact_scale_settled) return "";
    // The index is multiplied by 10 to scale the coarse chain: 0.18 gives a factor of 1.8. While a
    // contact file's scale is unsettled the return above lets a bad -e pass, so it is refused only
    // by a call made after contact_scale_settled is set.
    if (!is_two_stage(options) || (index > 0.0 && std::isfinite(index))) return "";
    std::ostringstream message;
    message << "The -e value must be a positive number, not " << index << ": the expansion scales the "
            << coarse_bead_size(options) << " chain by 10 x -e";
    return message.str();
}

namespace {

// Every refusal of check_options, in the order they are tried.
using Option_check = std::string (*)(const Options& options);
// The order decides which message a user with several mistakes sees. integer_range_problem must
// stay ahead of the checks that read int fields, or they would judge and quote the number atoi
// made: 4294967297 given to -rwindow would pass as 1. A new check takes effect only once it is
// listed here.
const Option_check option_checks[] = {
    integer_range_problem,     contact_options_problem,   holdout_problem,         missing_input_problem,
    resolution_problem,        missing_low_input_problem, model_options_problem,   seed_problem,
    start_temperature_problem, move_bond_limit_problem,   expansion_index_problem, fine_temperature_problem,
};

}  // namespace

void check_options(const Options& options) {
    // Later checks may assume that earlier ones found nothing, as fail ends the run at the first
    // message.
    for (const Option_check check : option_checks) {
        const std::string problem = check(options);
        if (!problem.empty()) fail(problem);
    }
}

void check_ensemble_size(const Options& options) {
    // size.runs is read only when read_ensemble_size reports no problem; otherwise its message is
    // kept and the second check is skipped.
    Ensemble_size size;
    std::string problem = read_ensemble_size(options.runs, options.threads, available_cores(), size);
    if (problem.empty()) problem = ensemble_runs_problem(options, size.runs);
    if (!problem.empty()) fail(problem);
}
