/*
 * Turns a stream of contact pixels into fine targets near the diagonal and a full coarse matrix,
 * without holding the dense fine matrix. start_band_contacts settles weights and mask, add_pixel
 * folds pixels into the running sums of one Band_contacts, and finish_band_targets consumes that
 * object once the last pixel is in. Finishing goes from coarse to fine: block means and the choice
 * of alpha come first, then the band is converted in place with that alpha. One graph, built from
 * the converted band and the nearest partners, then serves both the rescaling of the coarse
 * targets and the completion of the band.
 */
#include "chromlat/targets/banded_targets.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "chromlat/targets/coarse_targets.h"
#include "chromlat/targets/completion.h"
#include "chromlat/targets/contact_decay.h"
#include "chromlat/targets/conversion.h"
#include "chromlat/targets/masked_targets.h"

namespace {

using Partner = Band_contacts::Partner;

// Anchors whose whole searches give the coarse targets' scale: 128 searches over the fine chain
// instead of one per coarse bead, with tens of thousands of anchor pairs for the median.
constexpr std::size_t anchor_sources = 128;

std::size_t separation(std::size_t a, std::size_t b) { return a > b ? a - b : b - a; }

// The order of complete_targets' nearest partners: larger count (shorter target) first, then
// nearer along the chain, then the lower bin.
bool nearer(const Partner& one, const Partner& other, std::size_t bin) {
    // Counts are compared exactly, and the last tie falls to the bin number, so two partners with
    // different bins never rank equal and the set kept does not depend on the order of the offers.
    if (one.count != other.count) return one.count > other.count;
    const std::size_t one_apart = separation(one.bin, bin), other_apart = separation(other.bin, bin);
    return one_apart != other_apart ? one_apart < other_apart : one.bin < other.bin;
}

// The partners kept form a heap whose front is the farthest of them, so that an offer that is
// not nearer costs one comparison.
void offer_partner(Band_contacts& contacts, std::size_t bin, std::size_t partner, double count) {
    auto& kept = contacts.partners[bin];
    std::uint8_t& held = contacts.partner_counts[bin];
    const Partner offered{count, static_cast<std::uint32_t>(partner)};
    // The standard heap puts the element that compares greatest at the front. With nearer as its
    // less-than, that is the least near partner, the one to give up first.
    const auto farther = [bin](const Partner& one, const Partner& other) { return nearer(one, other, bin); };
    if (held < kept.size()) {
        kept[held++] = offered;
        std::push_heap(kept.begin(), kept.begin() + held, farther);
        return;
    }
    if (!nearer(offered, kept.front(), bin)) return;
    // pop_heap moves the farthest partner to the last slot, where the offer overwrites it, and
    // push_heap restores the heap. The array thus stays full and in heap order, not sorted.
    std::pop_heap(kept.begin(), kept.end(), farther);
    kept.back() = offered;
    std::push_heap(kept.begin(), kept.end(), farther);
}

// block_contacts from the sums: the mean over the unmasked bin pairs of two blocks.
Contact_matrix coarse_contacts(Band_contacts& contacts, Bin_mask& coarse_masked) {
    // The sums are moved out, so contacts.block_sums is spent after this call.
    Contact_matrix coarse = std::move(contacts.block_sums);
    std::vector<double> unmasked(coarse.size, 0.0);
    // The diagonal joins its block here and not in add_pixel because, for raw counts, the mask is
    // known only after the last pixel. Each diagonal count is added once, as it fills one cell of
    // the full matrix.
    for (std::size_t i = 0; i < contacts.size; ++i) {
        if (contacts.masked[i]) continue;
        unmasked[i / coarse_block] += 1.0;
        coarse.at(i / coarse_block, i / coarse_block) += contacts.diagonal[i];
    }
    coarse_masked.assign(coarse.size, false);
    // The divisor is the number of ordered bin pairs left unmasked: 10 bins against 8 with a sum
    // of 40 give 40 / 80 = 0.5. A block with no unmasked bin is masked, and its row and column
    // become 0 instead of a division by zero.
    for (std::size_t a = 0; a < coarse.size; ++a) {
        coarse_masked[a] = unmasked[a] == 0.0;
        for (std::size_t b = 0; b < coarse.size; ++b)
            coarse.at(a, b) =
                unmasked[a] > 0.0 && unmasked[b] > 0.0 ? coarse.at(a, b) / (unmasked[a] * unmasked[b]) : 0.0;
    }
    coarse.bins = block_bins(contacts.bins);
    return coarse;
}

// The band's counts become targets in place, scaled as contacts_to_distances scales them.
void convert_band(Band_contacts& contacts, double alpha, double& reference) {
    std::vector<double> adjacent;
    // band[i * width] is the pair (i, i + 1), the first entry of bin i's row, so the width must be
    // at least 1. The reference is the median over these neighbours.
    for (std::size_t i = 0; i + 1 < contacts.size; ++i)
        if (contacts.band[i * contacts.width] > 0.0)
            adjacent.push_back(contact_log_value(contacts.band[i * contacts.width], alpha));
    // With no neighbouring pair measured, the reference falls back to the positive counts of the
    // whole band.
    if (adjacent.empty())
        for (double count : contacts.band)
            if (count > 0.0) adjacent.push_back(contact_log_value(count, alpha));
    reference = median(std::move(adjacent));
    // From here on the band holds targets, no longer counts, and 0 still means that the pair was
    // not measured.
    for (double& value : contacts.band)
        value = value > 0.0 ? converted_target(contact_log_value(value, alpha), reference) : 0.0;
}

// complete_targets' graph: each bin's nearest measured partners and the chain.
std::vector<Completion_edge> completion_edges(const Band_contacts& contacts, double alpha, double reference) {
    // Must run after convert_band: the chain lengths are read from the band as targets, while the
    // partners still hold counts and are converted here with the same alpha and reference. Two
    // bins that hold each other as partners give two edges of equal length, which leaves shortest
    // paths unchanged.
    std::vector<Completion_edge> edges;
    std::vector<double> adjacent;
    for (std::size_t i = 0; i + 1 < contacts.size; ++i)
        if (contacts.band[i * contacts.width] > 0.0) adjacent.push_back(contacts.band[i * contacts.width]);
    double backbone = median(std::move(adjacent));
    // The negated test also catches a NaN. The backbone stands in for unmeasured neighbours, so
    // the chain links every bin to the next, masked ones included, and the graph is connected.
    if (!(backbone > 0.0)) backbone = adjacent_target;
    for (std::size_t i = 0; i < contacts.size; ++i) {
        for (std::size_t k = 0; k < contacts.partner_counts[i]; ++k) {
            const Partner& partner = contacts.partners[i][k];
            const double length = converted_target(contact_log_value(partner.count, alpha), reference);
            if (length > 0.0) edges.push_back({i, partner.bin, length});
        }
        if (i + 1 < contacts.size) {
            const double measured = contacts.band[i * contacts.width];
            edges.push_back({i, i + 1, measured > 0.0 ? measured : backbone});
        }
    }
    return edges;
}

// scale_to_anchors without the fine matrix: the fine targets between anchors are the path lengths
// from a few anchors, evenly spread, to every other; their ratios' median stands for that of all.
void scale_coarse_targets(DistanceMatrix& coarse, const Bin_mask& fine_masked,
                          const std::vector<Completion_edge>& edges, const Target_settings& settings) {
    const std::size_t fine_size = fine_masked.size();
    // A scale that is zero, negative or NaN leaves the coarse targets as they are.
    if (!(settings.expansion_scale > 0.0)) return;
    const std::vector<std::size_t> anchors = anchor_beads(coarse.size(), fine_size);
    const std::size_t sampled = std::min(anchors.size(), anchor_sources);
    std::vector<std::size_t> sources, source_anchors;
    for (std::size_t k = 0; k < sampled; ++k) {
        // Spreads the sources over the anchors in ascending order, which the binary search below
        // relies on. With 300 anchors and 128 sources, k = 1 gives 300 / 128 = 2 and k = 127 gives
        // 297. With 128 anchors or fewer, each anchor is a source.
        source_anchors.push_back(k * anchors.size() / sampled);
        sources.push_back(anchors[source_anchors.back()]);
    }
    Completion_progress progress(settings, "Completion from " + std::to_string(sampled) + " anchors");
    const DistanceMatrix lengths = path_lengths_between(fine_size, sources, anchors, edges, progress.work);
    std::vector<double> ratios;
    for (std::size_t s = 0; s < sampled; ++s) {
        const std::size_t a = source_anchors[s];
        for (std::size_t b = 0; b < anchors.size(); ++b) {
            // A pair of two sources turns up in both their rows and counts only from the lower
            // one. With sources 0, 2 and 4, the row of 4 skips 2 but keeps 3, which has no row of
            // its own.
            const bool counted =
                b > a || !std::binary_search(source_anchors.begin(), source_anchors.end(), b);
            // The dense path's fine targets of a masked anchor are cleared.
            if (b == a || !counted || fine_masked[anchors[a]] || fine_masked[anchors[b]]) continue;
            // Rows of lengths go by source and columns by anchor, hence s here but a for the
            // coarse matrix. A fine length of 12 with a scale of 3 and a coarse target of 2 gives
            // the ratio 12 / 6 = 2.
            if (coarse[a][b] > 0.0 && lengths[s][b] > 0.0)
                ratios.push_back(lengths[s][b] / (settings.expansion_scale * coarse[a][b]));
        }
    }
    scale_by_anchor_ratios(coarse, std::move(ratios));
}

double count_unmasked(const Bin_mask& masked) {
    double unmasked = 0.0;
    for (bool bin_masked : masked) unmasked += bin_masked ? 0.0 : 1.0;
    return unmasked;
}

// What the reliable pairs are read from: every bin's raw counts, masked ones too.
void add_raw_count(Band_contacts& contacts, std::size_t low, std::size_t high, double count) {
    const std::size_t blocks = block_count(contacts.size);
    contacts.raw_block_sums[(low / coarse_block) * blocks + high / coarse_block] += count;
    // The mirrored half is added as well, so a pair inside one block adds its count twice to the
    // same cell, as a sum over the full symmetric matrix does. A diagonal count is added once.
    if (low != high) contacts.raw_block_sums[(high / coarse_block) * blocks + low / coarse_block] += count;
    // The slot for separation k is k - 1: with width 5, the pair (3, 5) lands at 3 * 5 + 2 - 1 =
    // 16. Equal bins must stay out, as their index would fall one before the row of low.
    if (low != high && high - low <= contacts.width)
        contacts.raw_band[low * contacts.width + high - low - 1] += count;
}

// The pairs of the band with a balanced count above 0: add_pixel leaves those of masked bins at 0,
// and a bin left untouched (masked without weights) has none.
Measured_pairs measured_band_pairs(const Band_contacts& contacts) {
    Measured_pairs pairs = no_measured_pairs(contacts.size, contacts.width);
    for (std::size_t i = 0; i < contacts.size; ++i)
        for (std::size_t k = 1; k <= contacts.width && i + k < contacts.size; ++k)
            if (contacts.band[i * contacts.width + k - 1] > 0.0 && !contacts.masked[i] &&
                !contacts.masked[i + k])
                set_measured(pairs, i, i + k, true);
    return pairs;
}

}  // namespace

Band_contacts start_band_contacts(Contact_matrix bins, std::size_t width, const Target_settings& settings) {
    Band_contacts contacts;
    contacts.size = bins.size;
    contacts.width = width;
    contacts.weighted = settings.balance != Balance_mode::raw && !bins.weights.empty();
    // Reads the bins and weights together, so it has to come before the moves below empty them.
    contacts.balancing = balancing_of(bins, settings.balance);
    contacts.bins = std::move(bins.bins);
    contacts.weights = std::move(bins.weights);
    contacts.masked.assign(contacts.size, false);
    if (contacts.weighted) {
        // The mask is taken before the weights change: once masked weights are set to 0 they are
        // finite and could no longer be told apart. Infinite weights are masked along with NaN.
        for (std::size_t i = 0; i < contacts.size; ++i)
            contacts.masked[i] = !std::isfinite(contacts.weights[i]);
        // apply_weights' weights: limited when asked, 0 for a masked bin.
        if (settings.balance == Balance_mode::limited) limit_weights(contacts.weights, contacts.masked);
        for (std::size_t i = 0; i < contacts.size; ++i)
            if (contacts.masked[i]) contacts.weights[i] = 0.0;
    }
    contacts.touched.assign(contacts.size, false);
    contacts.band.assign(contacts.size * width, 0.0);
    contacts.raw_band.assign(contacts.size * width, 0.0);
    contacts.raw_block_sums.assign(block_count(contacts.size) * block_count(contacts.size), 0.0);
    contacts.diagonal.assign(contacts.size, 0.0);
    contacts.partners.resize(contacts.size);
    contacts.partner_counts.assign(contacts.size, 0);
    contacts.block_sums = make_contact_matrix(block_count(contacts.size));
    contacts.decay_sums.assign(contacts.size, 0.0);
    return contacts;
}

void add_pixel(Band_contacts& contacts, std::size_t bin1, std::size_t bin2, double count) {
    if (bin1 >= contacts.size || bin2 >= contacts.size) return;
    // Comes before the mask test because the reliable pairs count masked bins too. Taking the
    // lower and higher bin makes the order of the two arguments irrelevant.
    add_raw_count(contacts, std::min(bin1, bin2), std::max(bin1, bin2), count);
    // For raw counts nothing is masked yet, so each pixel passes; finish_band_targets derives that
    // mask from touched.
    if (contacts.masked[bin1] || contacts.masked[bin2]) return;
    const double value =
        contacts.weighted ? count * (contacts.weights[bin1] * contacts.weights[bin2]) : count;
    // The overflow is only noted here, and finish_band_targets ends the run on it. A NaN leaves at
    // the test for a positive value below, while an infinity goes on into the sums.
    if (!std::isfinite(value)) contacts.overflow = true;
    // Contacts of a bin with itself do not mark it as touched, and they enter neither the pair
    // count, the decay sums nor the partners.
    if (bin1 == bin2) {
        contacts.diagonal[bin1] += value;
        return;
    }
    if (!(value > 0.0)) return;
    contacts.touched[bin1] = contacts.touched[bin2] = true;
    // Counts pixels, not distinct pairs, so each pair should arrive once: a repeated one would add
    // up in the band but be counted twice here and could take two partner slots.
    contacts.nonzero_pairs += 1.0;
    const std::size_t low = std::min(bin1, bin2), high = std::max(bin1, bin2);
    if (high - low <= contacts.width) contacts.band[low * contacts.width + high - low - 1] += value;
    contacts.decay_sums[high - low] += value;
    // For a pair inside one block both lines add to the same cell, which matches the ordered pairs
    // coarse_contacts divides by.
    contacts.block_sums.at(low / coarse_block, high / coarse_block) += value;
    contacts.block_sums.at(high / coarse_block, low / coarse_block) += value;
    offer_partner(contacts, low, high, value);
    offer_partner(contacts, high, low, value);
}

Contact_targets finish_band_targets(Band_contacts contacts, const std::string& path,
                                    const Target_settings& settings) {
    check_bin_count(contacts.size, path, settings);
    if (contacts.overflow) fail_balanced_overflow(path);
    // Without weights, a bin with no positive off-diagonal contact is masked. This has to come
    // before the steps below, which read the mask.
    if (!contacts.weighted)
        for (std::size_t i = 0; i < contacts.size; ++i) contacts.masked[i] = !contacts.touched[i];
    Contact_targets result;
    result.weights_missing = contacts.corrected;
    result.balancing = contacts.balancing;
    const double unmasked = count_unmasked(contacts.masked);
    result.zero_pair_fraction =
        fraction_without_contacts(static_cast<double>(contacts.size), contacts.nonzero_pairs, path);
    result.masked_bins = static_cast<std::size_t>(static_cast<double>(contacts.size) - unmasked);
    result.measured_pairs = static_cast<std::size_t>(contacts.nonzero_pairs);
    result.masked = contacts.masked;
    result.decay = decay_means(std::move(contacts.decay_sums), contacts.masked);
    show_opening(settings);
    Bin_mask& coarse_masked = result.coarse_masked;
    const Contact_matrix coarse = coarse_contacts(contacts, coarse_masked);
    result.coarse_measured = measured_pairs_of(coarse, coarse_masked);
    result.measured = measured_band_pairs(contacts);
    const Kept_pairs coarse_reliable = reliable_pairs(contacts.raw_block_sums, coarse.size,
                                                      Partner_order::by_target, two_stage_reliable_count);
    contacts.raw_block_sums = {};
    result.alpha = settings.alpha;
    // Settles result.alpha before the coarse completion and the band conversion, which must use
    // the same value.
    if (settings.choose_alpha) choose_alpha(result, coarse, coarse_masked, coarse_reliable, settings.threads);
    result.coarse_targets = completed_targets(coarse, coarse_masked, coarse_reliable, result.alpha, settings,
                                              result.completion_seconds);
    result.coarse_bins = coarse.bins;

    double reference = 0.0;
    // Up to here the band holds balanced counts, as measured_band_pairs expects. The edges need
    // the converted band and its reference, so these two calls cannot be swapped.
    convert_band(contacts, result.alpha, reference);
    const std::vector<Completion_edge> edges = completion_edges(contacts, result.alpha, reference);
    contacts.partners = {};
    const auto start = std::chrono::steady_clock::now();
    scale_coarse_targets(result.coarse_targets, contacts.masked, edges, settings);
    {
        Completion_progress progress(settings,
                                     "Completion of the band of " + std::to_string(contacts.size) + " bins");
        // Reliability is judged on raw counts, which share the band's layout; the band itself
        // already holds targets.
        std::vector<bool> kept(contacts.raw_band.size());
        for (std::size_t k = 0; k < kept.size(); ++k)
            kept[k] = contacts.raw_band[k] >= two_stage_reliable_count;
        // The graph's chain runs through masked bins too, so their entries are cleared after the
        // completion, not before it.
        complete_band(contacts.band, contacts.size, contacts.width, kept, edges, progress.work);
        clear_masked_band(contacts.band, contacts.width, contacts.masked);
        result.fine_band = Target_block::Band{contacts.size, contacts.width, std::move(contacts.band)};
    }
    // Added to what the coarse completion recorded, so the total covers the coarse matrix, the
    // anchor searches and the band.
    result.completion_seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.bins = std::move(contacts.bins);
    return result;
}
