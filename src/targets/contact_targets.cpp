/*
 * Turns a contact map into the distance targets a structure is fitted to, together with the masks,
 * decay and statistics that describe the map. The matrix is balanced in place, so whatever rests
 * on raw counts is taken or copied aside before that step, and the later steps read the balanced
 * values. Pairs may then be held out, after which counts become distances and, if asked for,
 * shortest paths fill the unreliable ones. Two stages run the same conversion first on a
 * block-averaged map, whose exponent choice also serves the fine map, and finally scale the coarse
 * result to the fine one.
 */
#include "chromlat/targets/contact_targets.h"

#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

#include "chromlat/messages/fatal.h"
#include "chromlat/messages/progress_line.h"
#include "chromlat/targets/balancing.h"
#include "chromlat/targets/coarse_targets.h"
#include "chromlat/targets/completion.h"
#include "chromlat/targets/contact_decay.h"
#include "chromlat/targets/conversion.h"
#include "chromlat/targets/exponent_choice.h"
#include "chromlat/targets/held_out_pairs.h"
#include "chromlat/targets/masked_targets.h"

namespace {

// With blocks of 10 bins, 10 bins give ceil(10 / 10) = 1 coarse bead and 11 give 2, the fewest
// that form a pair.
constexpr std::size_t two_stage_minimum_bins = coarse_block + 1;  // two coarse beads

// Replaces the counts in contacts by balanced ones and returns the bins left out. Weights that
// came with the map are applied as they are; without them the correction is computed here. In raw
// mode bins are only masked.
Bin_mask balance(Contact_matrix& contacts, const Target_settings& settings) {
    if (settings.balance == Balance_mode::raw) return mask_empty_bins(contacts);
    return contacts.weights.empty() ? iterative_correction(contacts, settings.balance)
                                    : apply_weights(contacts, settings.balance);
}

// Balancing multiplies counts by weights (or corrects them in rounds whose sums may overflow); a
// pair it leaves infinite or NaN would otherwise read as a pair without contacts.
void check_balanced(const Contact_matrix& contacts, const Bin_mask& masked, const std::string& path) {
    for (std::size_t i = 0; i < contacts.size; ++i) {
        for (std::size_t j = 0; j < contacts.size; ++j) {
            // Pairs of a masked bin may hold anything, since the later steps skip them.
            if (masked[i] || masked[j] || std::isfinite(contacts.at(i, j))) continue;
            fail_balanced_overflow(path);
        }
    }
}

// The pairs of different unmasked bins with a contact, and the share of pairs of different bins,
// masked ones included, without one; fails when no pair has one.
void count_pairs(const Contact_matrix& contacts, const Bin_mask& masked, const std::string& path,
                 Contact_targets& result) {
    std::size_t measured = 0;
    for (std::size_t i = 0; i < contacts.size; ++i) {
        if (masked[i]) continue;
        for (std::size_t j = i + 1; j < contacts.size; ++j)
            if (!masked[j] && contacts.at(i, j) > 0.0) ++measured;
    }
    result.measured_pairs = measured;
    // Masked bins stay in the denominator, so they raise the share, which later decides the
    // partner order and, with alpha_by_sparsity, the exponent.
    result.zero_pair_fraction =
        fraction_without_contacts(static_cast<double>(contacts.size), static_cast<double>(measured), path);
}

// The pairs whose measured targets the completions keep, from the raw counts.
struct Reliable_pairs {
    Kept_pairs fine;
    Kept_pairs coarse;  // two stages only
};

// Needs raw counts, not balanced ones, because the threshold is about how many contacts were seen.
// Coarse pairs are judged by the sum over their blocks: six fine pairs with one contact each all
// stay below the two-stage threshold of 5, while their block pair reaches 6 and is kept.
Reliable_pairs reliable_pairs_of(const Contact_matrix& raw, const Target_settings& settings) {
    Reliable_pairs pairs;
    const double reliable = reliable_count_of(settings.two_stage);
    pairs.fine =
        reliable_pairs(raw.counts, raw.size,
                       settings.two_stage ? Partner_order::by_target : Partner_order::by_raw_count, reliable);
    if (settings.two_stage)
        pairs.coarse =
            reliable_pairs(block_sums(raw), block_count(raw.size), Partner_order::by_target, reliable);
    return pairs;
}

std::size_t count_masked(const Bin_mask& masked) {
    std::size_t count = 0;
    for (bool bin_masked : masked) count += bin_masked;
    return count;
}

}  // namespace

void check_bin_count(std::size_t bins, const std::string& path, const Target_settings& settings) {
    const std::size_t needed = settings.two_stage ? two_stage_minimum_bins : 2;
    if (bins >= needed) return;
    std::string text = "has " + std::to_string(bins) + " bin" + (bins == 1 ? "" : "s") + "; ";
    text += settings.two_stage ? "two stages need at least " + std::to_string(two_stage_minimum_bins) +
                                     " (two coarse beads of " + std::to_string(coarse_block) + " bins)"
                               : std::string("a structure needs at least 2 beads");
    fail_with_file(path, text);
}

double fraction_without_contacts(double bins, double measured, const std::string& path) {
    if (measured == 0.0) fail_with_file(path, "holds no contact between two different unmasked bins");
    // Each unordered pair counts once: 4 bins give 6 pairs, and with 3 measured the share is (6 -
    // 3) / 6 = 0.5. Doubles keep the product from wrapping as an integer could.
    const double pairs = 0.5 * bins * (bins - 1.0);
    return (pairs - measured) / pairs;
}

Measured_pairs measured_pairs_of(const Contact_matrix& contacts, const Bin_mask& masked) {
    Measured_pairs pairs = no_measured_pairs(contacts.size);
    for (std::size_t i = 0; i < contacts.size; ++i) {
        if (masked[i]) continue;
        for (std::size_t j = i + 1; j < contacts.size; ++j)
            if (!masked[j] && contacts.at(i, j) > 0.0) set_measured(pairs, i, j, true);
    }
    return pairs;
}

void fail_balanced_overflow(const std::string& path) {
    fail_with_file(path, "holds counts that overflow a double when balanced; -balance 0 uses the raw counts");
}

// The flush shows the text before the long searches begin.
void show_opening(const Target_settings& settings) {
    if (settings.progress != nullptr && !settings.opening.empty())
        *settings.progress << settings.opening << std::flush;
}

Completion_progress::Completion_progress(const Target_settings& settings, const std::string& phase)
    : work{settings.threads, {}} {
    if (settings.progress == nullptr) return;
    line.emplace(*settings.progress, phase);
    // The callback holds this object's address, so the object must stay in place while the
    // completion runs. The searches call it under a lock, so the line needs none of its own.
    work.progress = [this](std::size_t done, std::size_t total) { line->update(done, total); };
}

// Adds to completion_seconds rather than setting it, since two stages call this twice and an
// exponent choice may already have added its time.
DistanceMatrix completed_targets(const Contact_matrix& contacts, const Bin_mask& masked,
                                 const Kept_pairs& reliable, double alpha, const Target_settings& settings,
                                 double& completion_seconds) {
    DistanceMatrix targets = contacts_to_distances(contacts, masked, alpha);
    if (!settings.complete) return targets;
    const auto start = std::chrono::steady_clock::now();
    {
        Completion_progress progress(settings, "Completion of " + std::to_string(targets.size()) + " bins");
        complete_targets(targets, reliable, progress.work);
    }
    completion_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The chain edges reach masked beads too, so the completion gives them path lengths that have
    // to be cleared again.
    clear_masked_targets(targets, masked);
    return targets;
}

// The choice is timed with the completion: it completes a target matrix per candidate.
void choose_alpha(Contact_targets& result, const Contact_matrix& contacts, const Bin_mask& masked,
                  const Kept_pairs& reliable, int threads) {
    const auto start = std::chrono::steady_clock::now();
    const Exponent_choice choice = choose_exponent(contacts, masked, reliable, threads);
    // Replaces the exponent set from the settings, so this has to run before the targets are
    // converted with it.
    result.alpha = choice.alpha;
    result.alpha_scores = choice.scores;
    result.completion_seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Contact_targets make_contact_targets(Contact_matrix contacts, const std::string& path,
                                     const Target_settings& given) {
    check_bin_count(contacts.size, path, given);
    Target_settings settings = given;
    settings.balance = balance_mode_for(contacts, given.balance);
    Contact_targets result;
    result.weights_missing =
        settings.balance != Balance_mode::raw && contacts.from_cooler && contacts.weights.empty();
    result.balancing = balancing_of(contacts, settings.balance);
    // Left-out pairs are drawn from the balanced map, so their raw counts are kept aside until
    // then: they must not make a pair reliable either.
    const bool holds_out = settings.holdout_share > 0.0;
    Contact_matrix raw;
    if (holds_out) raw = contacts;
    // Without held-out pairs the raw counts are read here, just before balancing overwrites them,
    // which saves a second matrix.
    Reliable_pairs reliable = holds_out ? Reliable_pairs{} : reliable_pairs_of(contacts, settings);
    const Bin_mask masked = balance(contacts, settings);
    check_balanced(contacts, masked, path);
    count_pairs(contacts, masked, path, result);
    // Taken before any pair is drawn, so the decay, like the zero share above, describes the whole
    // map.
    result.decay = decay_means(decay_sums_of(contacts, masked), masked);
    if (holds_out) {
        result.held_out = draw_held_out_pairs(contacts, masked, settings.holdout_share, holdout_seed);
        for (const Held_out_pair& pair : result.held_out)
            raw.at(pair.i, pair.j) = raw.at(pair.j, pair.i) = 0.0;
        smooth_held_out_pairs(result.held_out, contacts, masked);
        reliable = reliable_pairs_of(raw, settings);
        raw = Contact_matrix();
    }
    Kept_pairs& fine_reliable = reliable.fine;
    const Kept_pairs& coarse_reliable = reliable.coarse;
    // Empty classes make the completion pick partners by target and build one graph instead of
    // several. A map with 83 % empty pairs, below the limit of 0.85, takes this path.
    if (result.zero_pair_fraction < raw_partner_zero_share) fine_reliable.raw_classes = {};
    result.masked_bins = count_masked(masked);
    result.masked = masked;
    result.measured = measured_pairs_of(contacts, masked);
    result.bins = contacts.bins;
    result.alpha =
        settings.alpha_by_sparsity ? sparse_map_exponent(result.zero_pair_fraction) : settings.alpha;
    show_opening(settings);
    if (settings.two_stage) {
        // Also fills coarse_masked, which the next calls read.
        const Contact_matrix coarse = block_contacts(contacts, masked, result.coarse_masked);
        result.coarse_measured = measured_pairs_of(coarse, result.coarse_masked);
        if (settings.choose_alpha)
            choose_alpha(result, coarse, result.coarse_masked, coarse_reliable, settings.threads);
        result.coarse_targets = completed_targets(coarse, result.coarse_masked, coarse_reliable, result.alpha,
                                                  settings, result.completion_seconds);
        result.coarse_bins = coarse.bins;
    } else if (settings.choose_alpha) {
        choose_alpha(result, contacts, masked, fine_reliable, settings.threads);
    }
    result.targets =
        completed_targets(contacts, masked, fine_reliable, result.alpha, settings, result.completion_seconds);
    // Frees the balanced map once the last targets are made; the bins and measured pairs were
    // taken from it above.
    contacts = Contact_matrix();
    // Comes last because it compares both finished target matrices, coarse bead 3 standing for
    // fine bead 30, for instance.
    if (settings.two_stage) scale_to_anchors(result.coarse_targets, result.targets, settings.expansion_scale);
    return result;
}
