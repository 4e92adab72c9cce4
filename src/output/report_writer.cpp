/*
 * Turns the record of a run and the fits of its chains into one JSON object and prints it. Small
 * helpers each build one section from the record, and write_report assembles them in the order
 * they are to appear, since the ordered JSON type keeps insertion order. Fields that do not apply
 * are either written as null or left out: the or_null helpers do the first, the optional checks in
 * write_report the second. Nothing reaches the stream until the whole object is built.
 */
#include "chromlat/output/report_writer.h"

#include <nlohmann/json.hpp>
#include <variant>

namespace {

using Json = nlohmann::ordered_json;

constexpr int indent = 2;

// Starting from an explicit array makes an empty list print as [] and not as null; the other list
// builders here do the same.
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
                        {"last_step_cost", stage.last_step_cost}});
    }
    return list;
}

// The visitor stores each value with its own type, so a bool prints as true or false and a whole
// number without a decimal point. A repeated name keeps its first place and takes the last value.
Json parameters_json(const std::vector<Parameter_record>& parameters) {
    Json values = Json::object();
    for (const Parameter_record& parameter : parameters)
        std::visit([&](const auto& value) { values[parameter.name] = value; }, parameter.value);
    return values;
}

// The value is built before the call whether it is known or not, so the expression passed in must
// be valid in both cases.
Json or_null(bool known, const Json& value) { return known ? value : Json(nullptr); }

Json or_null(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

// Zero stands for "does not apply" in band_width and holdout, and an empty string in the text
// fields; these become null. The other fields are written as they are, so a zero or false there is
// a real value.
Json plan_json(const Plan_record& plan) {
    return {{"stages", plan.stages},
            {"targets", plan.targets},
            {"fine_targets", plan.fine_targets},
            {"band_width", or_null(plan.band_width > 0, plan.band_width)},
            {"fine_chain_finish", or_null(plan.fine_chain_finish)},
            {"continuous_finish", plan.continuous_finish},
            {"embedded_start", plan.embedded_start},
            {"completion", plan.completion},
            {"holdout", or_null(plan.holdout > 0.0, plan.holdout)},
            {"exponent", or_null(plan.exponent)},
            {"balance", or_null(plan.balance)},
            {"weight", or_null(plan.weight)},
            {"threads", plan.threads}};
}

// Where the final chain lies: null for each part the run does not know.
void add_genome(Json& report, const Run_record& record) {
    const Chain_genome& genome = record.genome;
    const bool binned = !genome.bins.empty();
    // chromosome_of and region_of run even without bins, because arguments are evaluated before
    // or_null chooses; both have to accept a genome with empty bins.
    report["chromosome"] = or_null(binned, chromosome_of(genome));
    report["region"] = or_null(binned, region_of(genome));
    // Without bins, the size the run was told (-res); none for a record that knows neither.
    const long long size = binned ? bin_size_of(genome) : record.bin_size;
    // A size of 0 means unknown and is written as null.
    report["bin_size"] = or_null(size > 0, size);
}

// The bead count is that of the last stage, which is the final chain because stages are stored in
// the order they ran; it is 0 when no stage ran. Bins are counted from the mask, so an empty mask
// gives null for both bin fields, while a mask of false, true, false gives 3 bins and 1 masked.
Json counts_json(const Run_record& record) {
    const Chain_genome& genome = record.genome;
    long long masked = 0;
    // Each flag adds 0 or 1.
    for (bool bead_masked : genome.masked) masked += bead_masked;
    const int beads = record.stages.empty() ? 0 : record.stages.back().beads;
    return {{"beads", beads},
            {"bins", or_null(!genome.masked.empty(), static_cast<long long>(genome.masked.size()))},
            {"masked_bins", or_null(!genome.masked.empty(), masked)},
            {"measured_pairs", record.measured_pairs}};
}

// Keyed by phase name in the order the phases ran; a name that occurs twice would keep only its
// last time.
Json phases_json(const std::vector<Phase_time>& phases) {
    Json times = Json::object();
    for (const Phase_time& phase : phases) times[phase.phase] = phase.seconds;
    return times;
}

// A score that is undefined is NaN, which the report writes as null.
Json group_json(const Pair_group_fit& group, std::optional<double> local_spearman) {
    Json scores = {{"pairs", group.pairs},
                   {"spearman", group.spearman},
                   {"pearson", group.pearson},
                   {"median_relative_error", group.median_relative_error},
                   {"p90_relative_error", group.p90_relative_error}};
    // Written only when fewer pairs were scored than the group holds, so the key's absence tells
    // the reader that the scores rest on the full group. With 1000 pairs and 200 scored, it
    // appears as 200.
    if (group.scored_pairs < group.pairs) scores["scored_pairs_of_uniform_sample"] = group.scored_pairs;
    // An absent optional leaves the key out, whereas a NaN inside it keeps the key and prints
    // null.
    if (local_spearman) scores["local_spearman"] = *local_spearman;
    return scores;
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
    // The two local group scores are plain doubles that are NaN by default, so their presence is
    // taken from fit.local_spearman. Without this, a chain that has no local scores would show
    // them as null instead of omitting them.
    const bool local = fit.local_spearman.has_value();
    scores["measured"] =
        group_json(s.measured, local ? std::optional(fit.local_measured_spearman) : std::nullopt);
    scores["filled"] = group_json(s.filled, local ? std::optional(fit.local_filled_spearman) : std::nullopt);
    return scores;
}

Json text_or_null(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

// Needs contact_alpha to be set, which write_report checks before the call. When no candidates
// were scored, held_out_scores is an empty list.
Json alpha_json(const Run_record& record) {
    Json scores = Json::array();
    for (const auto& [alpha, score] : record.alpha_scores)
        scores.push_back({{"alpha", alpha}, {"score", score}});
    return {{"alpha", *record.contact_alpha},
            {"chosen_by", text_or_null(record.alpha_chosen_by)},
            {"held_out_scores", scores}};
}

Json balance_json(const Balance_record& balance) {
    return {{"mode", balance.mode},
            {"weights", text_or_null(balance.weights)},
            {"weight_name", text_or_null(balance.weight_name)}};
}

// The share comes from the record and the rest from the scores; the verdict is worked out here by
// beats_both and not stored in the record.
Json held_out_json(const Run_record& record, const Held_out_scores& scores) {
    return {{"share", record.holdout_share},       {"pairs", scores.pairs},
            {"spearman", scores.spearman},         {"genomic_distance", scores.genomic_distance},
            {"smoothed_map", scores.smoothed_map}, {"model_beats_both", beats_both(scores)}};
}

// Keeps the points in the order the fit gives them, each with its separation range and the values
// of data and model.
Json decay_json(const Contact_decay& decay) {
    Json points = Json::array();
    for (const Decay_point& point : decay.points)
        points.push_back({{"from", point.from},
                          {"to", point.to},
                          {"separation", point.separation},
                          {"data", point.data},
                          {"model", point.model}});
    return {{"model_proxy", "distance^-alpha"},
            {"alpha", decay.alpha},
            {"data_slope", decay.data_slope},
            {"model_slope", decay.model_slope},
            {"points", points}};
}

}  // namespace

void write_report(std::ostream& out, const Run_record& record, const std::vector<Stage_fit>& fits) {
    Json report = {{"version", record.version}, {"command_line", record.command_line}, {"seed", record.seed}};
    add_genome(report, record);
    // An optional section is added only when its value is present, and that check also guards the
    // dereference. A reader must therefore test for the key, not just for null.
    if (record.plan) report["plan"] = plan_json(*record.plan);
    report["parameters"] = parameters_json(record.parameters);
    report["counts"] = counts_json(record);
    report["inputs"] = inputs_json(record.inputs);
    report["stages"] = stages_json(record.stages);
    report["wall_time_seconds"] = phases_json(record.phases);
    if (record.contact_alpha) report["contact_alpha"] = alpha_json(record);
    if (record.contact_balance) report["contact_balance"] = balance_json(*record.contact_balance);
    // The estimate kernel's name decides for both: when it is empty, neither name is written.
    if (!record.estimate_kernel.empty())
        report["kernels"] = {{"exact", record.exact_kernel}, {"estimate", record.estimate_kernel}};
    report["last_step_cost"] =
        record.stages.empty() ? Json(nullptr) : Json(record.stages.back().last_step_cost);
    // Starts as an object so that a run without fits prints {}. Entries are keyed by stage name,
    // so the names in fits have to differ.
    Json scores = Json::object();
    for (const Stage_fit& fit : fits) scores[fit.stage] = scores_json(fit);
    report["fit_scores"] = scores;
    if (record.held_out_scores) report["held_out"] = held_out_json(record, *record.held_out_scores);
    if (record.contact_decay) report["contact_decay"] = decay_json(*record.contact_decay);
    // Paths and arguments are bytes, not always UTF-8: a stray byte becomes U+FFFD instead of an error.
    out << report.dump(indent, ' ', false, Json::error_handler_t::replace) << '\n';
}
