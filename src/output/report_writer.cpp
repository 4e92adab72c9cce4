#include "output/report_writer.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

constexpr int indent = 2;

Json inputs_json(const std::vector<Input_record>& inputs) {
    Json list = Json::array();
    for (const Input_record& input : inputs) list.push_back({{"path", input.path}, {"beads", input.beads}});
    return list;
}

Json stages_json(const std::vector<Stage_record>& stages) {
    Json list = Json::array();
    for (const Stage_record& stage : stages) {
        list.push_back({{"name", stage.name},
                        {"beads", stage.beads},
                        {"temperature_levels", stage.temperature_levels},
                        {"steps", stage.steps},
                        {"accepted_moves", stage.accepted_moves},
                        {"final_cost", stage.final_cost}});
    }
    return list;
}

Json phases_json(const std::vector<Phase_time>& phases) {
    Json times = Json::object();
    for (const Phase_time& phase : phases) times[phase.phase] = phase.seconds;
    return times;
}

Json scores_json(const Stage_fit& fit) {
    const Fit_scores& s = fit.scores;
    Json scores = {{"restrained_pairs", s.restrained_pairs},
                   {"spearman", s.spearman},
                   {"pearson", s.pearson},
                   {"median_relative_error", s.median_relative_error},
                   {"p90_relative_error", s.p90_relative_error},
                   {"bond_range_fraction", s.bond_range_fraction}};
    if (s.scored_pairs < s.restrained_pairs) scores["scored_pairs_of_uniform_sample"] = s.scored_pairs;
    if (fit.local_spearman) scores["local_spearman"] = *fit.local_spearman;
    return scores;
}

Json alpha_json(const Run_record& record) {
    Json scores = Json::array();
    for (const auto& [alpha, score] : record.alpha_scores)
        scores.push_back({{"alpha", alpha}, {"score", score}});
    return {{"alpha", *record.contact_alpha},
            {"chosen_by", record.alpha_scores.empty() ? Json(nullptr) : Json("held-out prediction")},
            {"held_out_scores", scores}};
}

}  // namespace

void write_report(std::ostream& out, const Run_record& record, const std::vector<Stage_fit>& fits) {
    Json report = {{"version", record.version},
                   {"command_line", record.command_line},
                   {"seed", record.seed},
                   {"inputs", inputs_json(record.inputs)},
                   {"stages", stages_json(record.stages)},
                   {"wall_time_seconds", phases_json(record.phases)}};
    if (record.contact_alpha) report["contact_alpha"] = alpha_json(record);
    if (!record.estimate_kernel.empty())
        report["kernels"] = {{"exact", record.exact_kernel}, {"estimate", record.estimate_kernel}};
    report["final_cost"] = record.stages.empty() ? Json(nullptr) : Json(record.stages.back().final_cost);
    Json scores = Json::object();
    for (const Stage_fit& fit : fits) scores[fit.stage] = scores_json(fit);
    report["fit_scores"] = scores;
    // Paths and arguments are bytes, not always UTF-8: a stray byte becomes U+FFFD instead of an error.
    out << report.dump(indent, ' ', false, Json::error_handler_t::replace) << '\n';
}
