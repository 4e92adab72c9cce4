#include "chromlat/driver/run_parameters.h"

namespace {

void add_two_stage_parameters(const Options& options, std::vector<Parameter_record>& parameters) {
    parameters.push_back({"e", options.expansion_index});
    parameters.push_back({"refine", refines(options)});
    if (refines(options)) {
        parameters.push_back({"rwindow", static_cast<long long>(options.refine_window)});
        parameters.push_back({"rsweeps", static_cast<long long>(options.refine_sweeps)});
        parameters.push_back({"rt", options.refine_t0});
    } else {
        parameters.push_back({"t2", options.fine_temperature});
    }
}

void add_contact_parameters(const Options& options, double alpha, std::vector<Parameter_record>& parameters) {
    if (option_given(options, &Options::chrom, "-chrom")) parameters.push_back({"chrom", options.chrom});
    parameters.push_back({"balance", options.balance});
    parameters.push_back({"alpha", alpha});
}

}  // namespace

std::vector<Parameter_record> effective_parameters(const Options& options, double contact_alpha) {
    std::vector<Parameter_record> parameters{
        {"res", options.resolution},     {"stages", static_cast<long long>(is_two_stage(options) ? 2 : 1)},
        {"t", options.temperature},      {"cost", static_cast<long long>(options.cost)},
        {"d1", options.move_bond_limit}, {"exclude", options.exclude},
    };
    if (is_two_stage(options)) add_two_stage_parameters(options, parameters);
    parameters.push_back({"complete", completes_targets(options)});
    if (uses_contacts(options)) add_contact_parameters(options, contact_alpha, parameters);
    if (finishes(options)) parameters.push_back({"finish", true});
    if (embeds_start(options)) parameters.push_back({"embed", true});
    return parameters;
}
