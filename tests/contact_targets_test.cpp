#include "chromlat/targets/contact_targets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <regex>
#include <sstream>
#include <vector>

#include "chromlat/messages/progress_line.h"
#include "chromlat/targets/balancing.h"
#include "chromlat/targets/coarse_targets.h"
#include "chromlat/targets/completion.h"
#include "chromlat/targets/conversion.h"
#include "chromlat/targets/exponent_choice.h"
#include "chromlat/targets/held_out_pairs.h"
#include "chromlat/targets/stress_fit.h"
#include "support/capture.h"

namespace {

// Rows must be square: the number of rows sets both dimensions, so a shorter row would be read
// past its end and extra values in a longer one would be ignored.
Contact_matrix matrix_of(const std::vector<std::vector<double>>& rows) {
    Contact_matrix matrix = make_contact_matrix(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows.size(); ++j) matrix.at(i, j) = rows[i][j];
    return matrix;
}

TEST(Conversion, PowerLawScaledToTheMedianAdjacentTarget) {
    // c^(-1/3): 8 -> 0.5, 1 -> 1; the adjacent median 0.5 becomes 2.5, so s = 5.
    const Contact_matrix counts = matrix_of({{9, 8, 1, 0}, {8, 9, 8, 0}, {1, 8, 9, 1}, {0, 0, 1, 9}});
    // The zero counts of bin 3 with bins 0 and 1 stay zero instead of becoming infinite, and the
    // diagonal counts of 9 yield zero distances.
    const DistanceMatrix targets = contacts_to_distances(counts, Bin_mask(4, false), 3.0);
    const std::vector<std::vector<double>> expected{
        {0, 2.5, 5, 0}, {2.5, 0, 2.5, 0}, {5, 2.5, 0, 5}, {0, 0, 5, 0}};
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            EXPECT_NEAR(targets[i][j], expected[i][j], 1e-12) << i << " " << j;
}

TEST(Conversion, SparseMapExponentFallsLinearlyFromTwoToOne) {
    const struct {
        double zero_share, alpha;
    } cases[] = {{0.0, 2.0}, {0.85, 2.0}, {0.9, 1.5}, {0.95, 1.0}, {1.0, 1.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(sparse_map_exponent(c.zero_share), c.alpha, 1e-12) << c.zero_share;
}

TEST(Conversion, MaskedBinsAndExtremeExponentsGiveNoNonFiniteTarget) {
    const Contact_matrix counts = matrix_of({{0, 1e-300, 5}, {1e-300, 0, 1e300}, {5, 1e300, 0}});
    // The power is -1/alpha, so the smaller exponents overflow a double: at 0.01 the count 1e-300
    // would become 1e30000. With bin 2 masked, that count belongs to the one pair left to set the
    // scale.
    for (double alpha : {3.0, 0.01, 1e-6}) {
        const DistanceMatrix targets = contacts_to_distances(counts, Bin_mask{false, false, true}, alpha);
        for (const auto& row : targets)
            for (double value : row) EXPECT_TRUE(std::isfinite(value) && value >= 0.0) << alpha;
        // These pairs have counts of 5 and 1e300, so the zeros come from the mask and not from
        // missing contacts.
        EXPECT_EQ(targets[0][2], 0.0);
        EXPECT_EQ(targets[2][1], 0.0);
    }
}

TEST(Balancing, WeightsMultiplyAndNanWeightsMask) {
    Contact_matrix matrix = matrix_of({{1, 2, 3}, {2, 1, 4}, {3, 4, 1}});
    // A count is multiplied by the weights of both its bins: 0-2 becomes 3 * 0.5 * 2 = 3 and the
    // diagonal entry 2-2 becomes 1 * 2 * 2 = 4. The NaN weight masks bin 1 and zeroes its row and
    // column, so no NaN reaches the counts.
    matrix.weights = {0.5, std::nan(""), 2.0};
    const Bin_mask masked = apply_weights(matrix);
    EXPECT_EQ(masked, (Bin_mask{false, true, false}));
    EXPECT_EQ(matrix.counts, (std::vector<double>{0.25, 0, 3, 0, 0, 0, 3, 0, 4}));
}

TEST(Balancing, IterativeCorrectionEqualisesRowSums) {
    Contact_matrix matrix = matrix_of({{5, 10, 1, 0}, {10, 5, 4, 0}, {1, 4, 5, 0}, {0, 0, 0, 7}});
    const Bin_mask masked = iterative_correction(matrix);
    // Bin 3 has a count of 7 on the diagonal and none elsewhere, yet it is masked: contacts of a
    // bin with itself do not count as data for balancing.
    EXPECT_EQ(masked, (Bin_mask{false, false, false, true}));
    std::vector<double> sums(3, 0.0);
    // The diagonal is left out of the sums, because equality holds for the contacts between
    // different bins.
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            if (i != j) sums[i] += matrix.at(i, j);
    EXPECT_NEAR(sums[0] / sums[1], 1.0, 1e-4);
    EXPECT_NEAR(sums[2] / sums[1], 1.0, 1e-4);
    // Balancing must keep the matrix symmetric, since later steps treat i-j and j-i as the same
    // pair.
    EXPECT_NEAR(matrix.at(0, 1), matrix.at(1, 0), 1e-12);
}

// 11 bins, 55 pairs of different bins: the file's weights are used whole below 10 % of them
// without contacts (a bin with a NaN weight not counted), and every other mode stays as asked.
TEST(Balancing, DenseMapsWithTheirOwnWeightsAreBalancedWhole) {
    struct Case {
        const char* name;
        int empty_pairs;  // pairs (0, 1), (0, 2), ... left without contacts, at most 10
        bool weights;
        bool nan_weight;  // bin 10's weight NaN
        Balance_mode asked;
        Balance_mode used;
    };
    const Case cases[] = {
        {"every_pair", 0, true, false, Balance_mode::limited, Balance_mode::full},
        {"five_empty_pairs", 5, true, false, Balance_mode::limited, Balance_mode::full},
        {"six_empty_pairs", 6, true, false, Balance_mode::limited, Balance_mode::limited},
        {"a_masked_bin", 5, true, true, Balance_mode::limited, Balance_mode::limited},  // 5 of 45
        {"a_masked_bin_dense", 4, true, true, Balance_mode::limited, Balance_mode::full},
        {"no_weights", 0, false, false, Balance_mode::limited, Balance_mode::limited},
        {"raw_stays_raw", 0, true, false, Balance_mode::raw, Balance_mode::raw},
        {"full_stays_full", 6, true, false, Balance_mode::full, Balance_mode::full},
    };
    for (const Case& c : cases) {
        Contact_matrix matrix = make_contact_matrix(11);
        for (std::size_t i = 0; i < 11; ++i)
            for (std::size_t j = 0; j < 11; ++j) matrix.at(i, j) = 3.0;
        for (int k = 0; k < c.empty_pairs; ++k) matrix.at(0, k + 1) = matrix.at(k + 1, 0) = 0.0;
        if (c.weights) matrix.weights.assign(11, 1.0);
        if (c.nan_weight) matrix.weights[10] = std::nan("");
        EXPECT_EQ(balance_mode_for(matrix, c.asked), c.used) << c.name;
    }
}

TEST(Balancing, LimitedWeightsStayNearTheirMedian) {
    const Contact_matrix raw = matrix_of({{5, 10, 1, 2}, {10, 5, 4, 1}, {1, 4, 5, 3}, {2, 1, 3, 7}});
    Contact_matrix weighted = raw;
    weighted.weights = {8.0, 2.0, 0.25, std::nan("")};  // median 2: 4 x, 1 x, 1/8 x
    EXPECT_EQ(apply_weights(weighted, Balance_mode::limited), (Bin_mask{false, false, false, true}));
    // Weights are divided by their median and then held between 1/weight_limit and weight_limit.
    // Bin 0 at 4 x is cut to the upper limit and bin 2 at 1/8 x is raised to the lower one, so
    // their pair 0-2 keeps its raw count.
    EXPECT_DOUBLE_EQ(weighted.at(0, 1), 10.0 * weight_limit);
    EXPECT_DOUBLE_EQ(weighted.at(0, 2), 1.0 * weight_limit / weight_limit);
    EXPECT_DOUBLE_EQ(weighted.at(1, 2), 4.0 / weight_limit);
    EXPECT_EQ(weighted.at(0, 3), 0.0);
    // the iterative correction's weights, limited: between raw and fully balanced counts
    Contact_matrix full = raw, limited = raw;
    iterative_correction(full, Balance_mode::full);
    iterative_correction(limited, Balance_mode::limited);
    // If no weight reached the limit, both modes would agree and the bounds below would prove
    // nothing.
    EXPECT_NE(limited.counts, full.counts);
    for (std::size_t k = 0; k < raw.counts.size(); ++k) {
        // The division is defined because the raw matrix has no zero count, diagonal included.
        const double factor = limited.counts[k] / raw.counts[k];
        // A count carries two limited weights, hence the square of the limit at both ends; 1e-12
        // allows for rounding.
        EXPECT_TRUE(factor >= 1.0 / (weight_limit * weight_limit) - 1e-12 &&
                    factor <= weight_limit * weight_limit + 1e-12)
            << k;
    }
}

TEST(Completion, ChainWithoutMeasuredPairsFollowsTheBackbone) {
    // Only two adjacent targets are measured; every other pair walks the chain.
    DistanceMatrix targets(4, std::vector<double>(4, 0.0));
    targets[0][1] = targets[1][0] = 2.0;
    targets[2][3] = targets[3][2] = 3.0;
    complete_targets(targets, Completion_mode::every_pair);
    // backbone edge 1-2 is the median adjacent target, 2.5
    const std::vector<std::vector<double>> expected{
        {0, 2, 4.5, 7.5}, {2, 0, 2.5, 5.5}, {4.5, 2.5, 0, 3}, {7.5, 5.5, 3, 0}};
    // Exact comparison works because these lengths are multiples of one half, which doubles add
    // without rounding: 0-3 is 2 + 2.5 + 3 = 7.5.
    EXPECT_EQ(targets, expected);
}

TEST(Completion, MissingOnlyKeepsMeasuredTargetsAndEveryPairTakesShorterPaths) {
    // A measured 0-2 target longer than the path through bead 1.
    const DistanceMatrix measured{{0, 2, 9}, {2, 0, 3}, {9, 3, 0}};
    DistanceMatrix kept = measured;
    // Completion works in place, so each mode gets its own copy of the measured matrix.
    complete_targets(kept, Completion_mode::missing_only);
    EXPECT_EQ(kept, measured);
    DistanceMatrix every = measured;
    complete_targets(every, Completion_mode::every_pair);
    // The path 0-1-2 has length 2 + 3 = 5 and replaces the measured 9, in both halves of the
    // matrix.
    EXPECT_EQ(every[0][2], 5.0);
    EXPECT_EQ(every[2][0], 5.0);
}

// A measured target stays where its count is reliable; an unreliable one and a missing one take the
// path through their neighbours.
TEST(Completion, ReliableMeasuredTargetsStayTheRestTakePaths) {
    struct Case {
        double far_count;  // the count behind the 0-2 target of 9
        double expected;
    };
    // The first case sits exactly on the threshold, which counts as reliable; one count less and
    // the target gives way to the path 2 + 3 = 5.
    for (const Case& c : {Case{reliable_count, 9.0}, Case{40.0, 9.0}, Case{reliable_count - 1.0, 5.0}}) {
        DistanceMatrix targets{{0, 2, 9, 0}, {2, 0, 3, 0}, {9, 3, 0, 4}, {0, 0, 4, 0}};
        // Counts are laid out row by row, so the 0-2 pair sits at indices 2 and 8, and both must
        // change together to stay symmetric.
        const std::vector<double> counts{0, 9, c.far_count, 0, 9, 0, 9, 0, c.far_count, 9, 0, 9, 0, 0, 9, 0};
        complete_targets(targets, reliable_pairs(counts, 4));
        EXPECT_EQ(targets[0][2], c.expected) << c.far_count;
        EXPECT_EQ(targets[2][0], c.expected) << c.far_count;
        EXPECT_EQ(targets[0][1], 2.0);
        EXPECT_EQ(targets[1][3], 7.0);  // no contact: the path through bead 2
        // Keeping 0-2 at 9 fixes that entry but does not block shorter walks for other pairs: 2 +
        // 3 + 4 = 9 is used, not 9 + 4 = 13.
        EXPECT_EQ(targets[0][3], 9.0);  // 0-1-2-3, whether 0-2 is kept or not
    }
}

TEST(Completion, ReliablePairsLeaveOutTheDiagonal) {
    const Kept_pairs kept = reliable_pairs({9, 5, 5, 4.5}, 2);
    EXPECT_EQ(kept.kept, (std::vector<bool>{false, true, true, false}));
    EXPECT_TRUE(kept.raw_classes.empty());
    const Kept_pairs classed = reliable_pairs({0, 2.7, 40, 0}, 2, Partner_order::by_raw_count);
    EXPECT_EQ(classed.kept, (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(classed.raw_classes, (std::vector<std::uint8_t>{0, 2, std::uint8_t(reliable_count), 0}));
    const Kept_pairs from_two = reliable_pairs({0, 2, 1, 0}, 2, Partner_order::by_target, 2.0);
    EXPECT_EQ(from_two.kept, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(reliable_pairs({0, 4, 5, 0}, 2, Partner_order::by_target, two_stage_reliable_count).kept,
              (std::vector<bool>{false, false, true, false}));
}

// Seven beads, every pair measured at 3 with a reliable count but 0-6, a single contact whose
// balanced target, 1, is the shortest. By target every bead's nearest five keep the 0-6 edge;
// by raw count both beads put it last, so the graph of five partners goes round, 6, and those of
// seven and ten take it: the pair gets the mean of the three.
TEST(Completion, RawCountOrderAveragesTheGraphsOfFiveSevenAndTenPartners) {
    struct Case {
        Partner_order order;
        double expected;
    };
    for (const Case& c :
         {Case{Partner_order::by_target, 1.0}, Case{Partner_order::by_raw_count, 8.0 / 3.0}}) {
        DistanceMatrix targets(7, std::vector<double>(7, 3.0));
        std::vector<double> counts(49, 9.0);
        for (std::size_t i = 0; i < 7; ++i) targets[i][i] = counts[i * 7 + i] = 0.0;
        targets[0][6] = targets[6][0] = 1.0;
        counts[6] = counts[6 * 7] = 1.0;
        complete_targets(targets, reliable_pairs(counts, 7, c.order));
        EXPECT_DOUBLE_EQ(targets[0][6], c.expected);
        EXPECT_DOUBLE_EQ(targets[6][0], c.expected);
        EXPECT_EQ(targets[1][5], 3.0);  // reliable: kept
    }
}

// A chain of 60 bins with counts of 3 between bins up to `reach` apart, and every tenth bin with
// single contacts to the 8 bins 5 to 12 further on: reach 1 leaves 94 % of the pairs without
// contacts, reach 5 81 %. The sparse map's completion orders partners by raw count, the denser
// one's by target.
TEST(ContactTargets, OnlySparseMapsOrderPartnersByRawCount) {
    struct Case {
        std::size_t reach;
        Partner_order order;
    };
    for (const Case& c : {Case{1, Partner_order::by_raw_count}, Case{5, Partner_order::by_target}}) {
        const std::size_t n = 60;
        Contact_matrix contacts = make_contact_matrix(n);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t k = 1; k <= c.reach && i + k < n; ++k)
                contacts.at(i, i + k) = contacts.at(i + k, i) = 3;
            for (std::size_t k = 5; i % 10 == 0 && k <= 12 && i + k < n; ++k)
                contacts.at(i, i + k) = contacts.at(i + k, i) = 1;
        }
        Target_settings settings;
        settings.balance = Balance_mode::raw;
        settings.alpha = 1.0;
        const Contact_targets made = make_contact_targets(contacts, "map.txt", settings);
        DistanceMatrix expected = contacts_to_distances(contacts, mask_empty_bins(contacts), 1.0);
        complete_targets(expected, reliable_pairs(contacts.counts, n, c.order));
        EXPECT_EQ(made.targets, expected) << c.reach;
        DistanceMatrix other = contacts_to_distances(contacts, mask_empty_bins(contacts), 1.0);
        const Partner_order other_order =
            c.order == Partner_order::by_target ? Partner_order::by_raw_count : Partner_order::by_target;
        complete_targets(other, reliable_pairs(contacts.counts, n, other_order));
        EXPECT_NE(made.targets, other) << c.reach;  // the fixture tells the two orders apart
    }
}

TEST(CoarseTargets, BlockSumsAddEveryPairOfTwoBlocks) {
    Contact_matrix fine = make_contact_matrix(12);
    for (double& count : fine.counts) count = 1.0;
    // Twelve bins make one block of ten and one of two. The sums run over ordered pairs with the
    // diagonal included: 10 * 10, 10 * 2 and 2 * 2.
    EXPECT_EQ(block_sums(fine), (std::vector<double>{100, 20, 20, 4}));
}

// Contacts of a known helix-like fold, denser for nearer beads; -alpha auto must choose one of
// the candidates, the same one on every call, with one score per candidate.
Contact_matrix folded_contacts(std::size_t n, std::uint32_t seed) {
    std::mt19937 generator(seed);
    Contact_matrix contacts = make_contact_matrix(n);
    std::vector<Point> fold(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i);
        fold[i] = {3.0 * std::cos(t / 3.0), 3.0 * std::sin(t / 3.0), 0.4 * t};
    }
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            // The mean count is 30 / d^2. Neighbouring beads lie about 1.07 apart and average some
            // 26 contacts, while beads 19 apart, about one turn up the helix, average near 0.5, so
            // many far pairs are drawn as zero.
            std::poisson_distribution<int> draw(30.0 * std::pow(point_distance(fold[i], fold[j]), -2.0));
            contacts.at(i, j) = contacts.at(j, i) = draw(generator);
        }
    }
    return contacts;
}

TEST(ExponentChoice, ChoosesACandidateTheSameWayEveryTime) {
    const Contact_matrix contacts = folded_contacts(60, 3);
    const Bin_mask masked = mask_empty_bins(contacts);
    const Kept_pairs reliable = reliable_pairs(contacts.counts, contacts.size);
    const Exponent_choice first = choose_exponent(contacts, masked, reliable);
    const Exponent_choice second = choose_exponent(contacts, masked, reliable);
    // Exact equality is intended here: a choice that depended on unseeded randomness or leftover
    // state would show up as a small difference in the scores.
    EXPECT_EQ(first.alpha, second.alpha);
    EXPECT_EQ(first.scores, second.scores);
    ASSERT_EQ(first.scores.size(), std::size(candidate_exponents));
    double best = first.scores[0];
    for (double score : first.scores) {
        // This range test also rejects NaN, which the fmax below would silently skip.
        EXPECT_TRUE(score >= -1.0 && score <= 1.0) << score;
        best = std::fmax(best, score);
    }
    EXPECT_GT(best, 0.5);  // the hidden contacts of a clean fold are well predicted
    bool chosen_is_best = false;
    // Exponent and score are compared at the same index, so when several candidates tie for the
    // best score, choosing one of them passes.
    for (std::size_t k = 0; k < first.scores.size(); ++k)
        chosen_is_best = chosen_is_best || (candidate_exponents[k] == first.alpha && first.scores[k] == best);
    EXPECT_TRUE(chosen_is_best);
}

// The completions and fits shared over threads give the very same scores, so the same choice.
TEST(ExponentChoice, ThreadsGiveTheSameScores) {
    const Contact_matrix contacts = folded_contacts(300, 5);
    const Bin_mask masked = mask_empty_bins(contacts);
    const Kept_pairs reliable = reliable_pairs(contacts.counts, contacts.size);
    const Exponent_choice alone = choose_exponent(contacts, masked, reliable);
    const Exponent_choice shared = choose_exponent(contacts, masked, reliable, 4);
    ASSERT_EQ(alone.scores.size(), std::size(candidate_exponents));
    EXPECT_EQ(shared.scores, alone.scores);
    EXPECT_EQ(shared.alpha, alone.alpha);
}

TEST(ExponentChoice, TooFewMeasuredPairsKeepTheLastCandidate) {
    // Four pairs have contacts: 0-1, 0-2, 1-2 and 2-3. That is too few to score candidates, so the
    // score list stays empty and the last candidate serves as the default.
    const Contact_matrix contacts = matrix_of({{0, 3, 1, 0}, {3, 0, 3, 0}, {1, 3, 0, 3}, {0, 0, 3, 0}});
    const Exponent_choice choice =
        choose_exponent(contacts, mask_empty_bins(contacts), reliable_pairs(contacts.counts, 4));
    EXPECT_EQ(choice.alpha, std::end(candidate_exponents)[-1]);
    EXPECT_TRUE(choice.scores.empty());
}

// -holdout: the left-out pairs are drawn among the measured pairs of unmasked bins at least two
// apart, the fit sees exactly the map without them (in both stages), and each is smoothed over the
// pairs around it that the fit saw.
TEST(HeldOutPairs, TheFitIsThatOfTheMapWithoutThem) {
    for (const bool two_stage : {false, true}) {
        Contact_matrix contacts = folded_contacts(60, 5);
        for (std::size_t j = 0; j < 60; ++j) contacts.at(7, j) = contacts.at(j, 7) = 0.0;  // bin 7 masked
        Target_settings settings;
        settings.balance = Balance_mode::raw;
        settings.two_stage = two_stage;
        settings.holdout_share = 0.2;
        const Contact_targets made = make_contact_targets(contacts, "map.txt", settings);
        ASSERT_GT(made.held_out.size(), 100u);
        Contact_matrix seen = contacts;
        for (const Held_out_pair& pair : made.held_out) {
            EXPECT_GE(pair.j, pair.i + 2);
            EXPECT_TRUE(pair.i != 7 && pair.j != 7);
            EXPECT_EQ(pair.contact, contacts.at(pair.i, pair.j));
            EXPECT_GT(pair.contact, 0.0);
            seen.at(pair.i, pair.j) = seen.at(pair.j, pair.i) = 0.0;
        }
        settings.holdout_share = 0.0;
        const Contact_targets without = make_contact_targets(seen, "map.txt", settings);
        EXPECT_EQ(made.targets, without.targets) << two_stage;
        EXPECT_EQ(made.coarse_targets, without.coarse_targets) << two_stage;
        EXPECT_EQ(made.measured_pairs, make_contact_targets(contacts, "map.txt", settings).measured_pairs);
        const Held_out_pair& first = made.held_out.front();
        double sum = 0.0;
        int cells = 0;
        for (std::size_t a = first.i - (first.i > 0); a <= first.i + 1; ++a)
            for (std::size_t b = first.j - 1; b <= first.j + 1 && b < 60; ++b)
                if (a != b && a != 7 && b != 7 && !(a == first.i && b == first.j) &&
                    (seen.at(a, b) == contacts.at(a, b))) {
                    sum += seen.at(a, b);
                    ++cells;
                }
        EXPECT_DOUBLE_EQ(first.smoothed, sum / cells);
    }
}

TEST(HeldOutPairs, ShareOfTheMeasuredPairsFromAFixedSeed) {
    struct Case {
        double share;
        std::size_t low, high;  // of the 1,653 pairs at least two apart, all measured
    };
    for (const Case& c : {Case{0.05, 50, 120}, Case{0.1, 125, 210}, Case{0.45, 680, 810}}) {
        Contact_matrix shown = make_contact_matrix(59);
        for (double& count : shown.counts) count = 1.0;
        const Bin_mask masked(59, false);
        Contact_matrix again = shown;
        const std::vector<Held_out_pair> pairs = draw_held_out_pairs(shown, masked, c.share, holdout_seed);
        EXPECT_GE(pairs.size(), c.low);
        EXPECT_LE(pairs.size(), c.high);
        const std::vector<Held_out_pair> same = draw_held_out_pairs(again, masked, c.share, holdout_seed);
        ASSERT_EQ(same.size(), pairs.size());
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            EXPECT_EQ(same[k].i, pairs[k].i);
            EXPECT_EQ(same[k].j, pairs[k].j);
            EXPECT_EQ(shown.at(pairs[k].j, pairs[k].i), 0.0);
        }
    }
}

TEST(StressFit, EuclideanTargetsAreFitExactly) {
    const std::vector<Point> points{{0, 0, 0}, {3, 0, 0}, {0, 4, 0}, {0, 0, 5}, {2, 2, 2}, {-1, 3, 1}};
    DistanceMatrix targets(points.size(), std::vector<double>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        for (std::size_t j = 0; j < points.size(); ++j) targets[i][j] = point_distance(points[i], points[j]);
    const std::vector<Point> fitted = stress_fit(targets, quick_fit_iterations);
    // Distances are compared instead of coordinates, because a fit to distances leaves rotation,
    // shift and mirroring free.
    for (std::size_t i = 0; i < points.size(); ++i)
        for (std::size_t j = 0; j < points.size(); ++j)
            EXPECT_NEAR(point_distance(fitted[i], fitted[j]), targets[i][j], 1e-6) << i << " " << j;
}

// The searches are independent: shared over threads they give the very same targets, and the
// progress is told every search once, ending at the total.
TEST(Completion, ThreadsGiveTheSameTargetsAndProgressReachesTheTotal) {
    for (const Completion_mode mode : {Completion_mode::every_pair, Completion_mode::missing_only}) {
        std::mt19937 generator(11);
        std::uniform_real_distribution<double> length(1.0, 9.0);
        std::bernoulli_distribution measured(0.2);
        DistanceMatrix alone(150, std::vector<double>(150, 0.0));
        // About a fifth of the pairs get a length, so most of the matrix has to be filled by the
        // searches. Reseeding inside the loop gives both modes the same input.
        for (std::size_t i = 0; i < alone.size(); ++i)
            for (std::size_t j = i + 1; j < alone.size(); ++j)
                if (measured(generator)) alone[i][j] = alone[j][i] = length(generator);
        DistanceMatrix shared = alone;
        complete_targets(alone, mode);
        std::size_t last_done = 0, calls = 0;
        // The callback changes plain local variables, so it relies on progress reports not
        // overlapping even with four threads. Since last_done starts at zero, the first report
        // must already be positive and later ones must grow.
        complete_targets(shared, mode, Completion_work{4, [&](std::size_t done, std::size_t total) {
                                                           EXPECT_GT(done, last_done);
                                                           EXPECT_EQ(total, 150u);
                                                           last_done = done;
                                                           ++calls;
                                                       }});
        EXPECT_EQ(shared, alone);
        EXPECT_EQ(last_done, 150u);
        // Progress has to arrive in several steps, but one report may cover more than one search.
        EXPECT_GT(calls, 1u);
    }
}

// The averaged graphs of raw-count partners too: the same targets on any number of threads.
TEST(Completion, RawCountOrderGivesTheSameTargetsOnThreads) {
    std::mt19937 generator(13);
    std::poisson_distribution<int> count(0.3);
    const std::size_t n = 150;
    std::vector<double> counts(n * n, 0.0);
    DistanceMatrix alone(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            counts[i * n + j] = counts[j * n + i] = count(generator) + (j == i + 1 ? 6.0 : 0.0);
            if (counts[i * n + j] > 0.0) alone[i][j] = alone[j][i] = 10.0 / counts[i * n + j];
        }
    }
    const Kept_pairs kept = reliable_pairs(counts, n, Partner_order::by_raw_count);
    DistanceMatrix shared = alone;
    complete_targets(alone, kept);
    complete_targets(shared, kept, Completion_work{4, {}});
    EXPECT_EQ(shared, alone);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) EXPECT_EQ(alone[i][j] > 0.0, i != j) << i << " " << j;
}

// The line is rewritten in place and ended once; the numbers written after it keep the stream's
// precision (a long completion once left the cooling's temperatures at one digit).
TEST(ProgressLine, RewritesItselfInPlaceAndLeavesTheStreamAsItWas) {
    std::ostringstream out;
    {
        Progress_line line(out, "Completion of 8 bins", std::chrono::milliseconds(0), true);
        line.update(2, 8);
        line.update(2, 8);
        line.update(8, 8);
    }
    out << 99.9641 << " " << 8.1;
    // The seconds are the machine's: 0 unless the test was held up.
    EXPECT_TRUE(std::regex_match(out.str(), std::regex("Completion of 8 bins:  25% done, [0-9]+ s elapsed\r"
                                                       "Completion of 8 bins: 100% done, [0-9]+ s elapsed\n"
                                                       "99\\.9641 8\\.1")))
        << out.str();
}

// In a log (any stream but a terminal) each tenth of the phase has a line of its own, and no
// carriage return piles the lines up into one.
TEST(ProgressLine, InALogOneLinePerTenth) {
    std::ostringstream out;
    {
        Progress_line line(out, "Completion of 40 bins", std::chrono::milliseconds(0));
        for (std::size_t done = 0; done <= 40; ++done) line.update(done, 40);
    }
    out << 8.1;
    std::string expected;
    for (int percent = 0; percent <= 100; percent += 10)
        expected +=
            "Completion of 40 bins: " + std::string(percent < 100 ? (percent < 10 ? "  " : " ") : "") +
            std::to_string(percent) + "% done, [0-9]+ s elapsed\n";
    EXPECT_TRUE(std::regex_match(out.str(), std::regex(expected + "8\\.1"))) << out.str();
}

// For any contacts, the targets of a run are complete: finite, positive off the diagonal,
// symmetric, zero on it.
TEST(ContactTargets, EveryPairHasAFiniteSymmetricTargetForEverySeed) {
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        std::mt19937 generator(seed);
        // Sizes run from 5 to 44 bins, so inputs both below and above a few blocks of ten occur.
        const std::size_t n = 5 + generator() % 40;
        Contact_matrix contacts = make_contact_matrix(n);
        // With a mean of 0.4 about two thirds of the draws are zero, which leaves many pairs to
        // completion and can leave whole bins empty.
        std::poisson_distribution<int> draw(0.4);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i; j < n; ++j) contacts.at(i, j) = contacts.at(j, i) = draw(generator);
        contacts.at(0, 1) = contacts.at(1, 0) = 1;  // at least one contact
        for (Balance_mode balance : {Balance_mode::full, Balance_mode::limited, Balance_mode::raw}) {
            Target_settings settings;
            settings.balance = balance;
            const DistanceMatrix targets = make_contact_targets(contacts, "seeded", settings).targets;
            for (std::size_t i = 0; i < n; ++i) {
                EXPECT_EQ(targets[i][i], 0.0);
                for (std::size_t j = 0; j < n; ++j) {
                    if (i == j) continue;
                    EXPECT_TRUE(std::isfinite(targets[i][j]) && targets[i][j] > 0.0) << seed;
                    EXPECT_EQ(targets[i][j], targets[j][i]) << seed;
                }
            }
        }
    }
}

TEST(CoarseTargets, BlocksOfTenAverageTheirUnmaskedPairs) {
    Contact_matrix fine = make_contact_matrix(12);
    // Integer division makes the value constant within a block pair: 1, 2 or 3. The mean therefore
    // stays the same whichever bins are masked, whereas dividing by the full block size would give
    // 0.81 for the first block, where 81 of 100 pairs remain.
    for (std::size_t i = 0; i < 12; ++i)
        for (std::size_t j = 0; j < 12; ++j) fine.at(i, j) = 1.0 + static_cast<double>(i / 10 + j / 10);
    for (std::size_t k = 0; k < 12; ++k)
        fine.bins.push_back(
            Genome_bin{"chr1", 100 * static_cast<std::int64_t>(k), 100 * static_cast<std::int64_t>(k) + 100});
    Bin_mask masked(12, false);
    // Block 1 keeps just bin 11, so its own entry of 3 rests on the single diagonal pair 11-11.
    masked[3] = masked[10] = true;
    Bin_mask coarse_masked;
    const Contact_matrix coarse = block_contacts(fine, masked, coarse_masked);
    ASSERT_EQ(coarse.size, 2u);
    EXPECT_EQ(coarse.counts, (std::vector<double>{1, 2, 2, 3}));
    EXPECT_EQ(coarse_masked, (Bin_mask{false, false}));
    // The second block is cut short at the last fine bin, and it still starts at 1000 although bin
    // 10 is masked: masking affects the averages, not the extent.
    EXPECT_EQ(coarse.bins, (std::vector<Genome_bin>{{"chr1", 0, 1000}, {"chr1", 1000, 1200}}));
    // A block is masked once none of its bins is left; one unmasked bin was enough above.
    masked[11] = true;
    block_contacts(fine, masked, coarse_masked);
    EXPECT_EQ(coarse_masked, (Bin_mask{false, true}));
}

TEST(CoarseTargets, AnchorsLandOnTheFineScale) {
    // 3 coarse beads anchor fine beads 0, 10 and 24 (the last one).
    DistanceMatrix fine(25, std::vector<double>(25, 0.0));
    // Filling the upper half is enough, as the ratios are taken from pairs with the lower index
    // first.
    fine[0][10] = 9.0;
    fine[0][24] = 18.0;
    fine[10][24] = 12.0;
    DistanceMatrix coarse{{0, 1, 2}, {1, 0, 1}, {2, 1, 0}};
    scale_to_anchors(coarse, fine, 1.8);
    // ratios fine / (1.8 coarse): 5, 5, 6.67; the median 5 scales every coarse target
    EXPECT_NEAR(coarse[0][1], 5.0, 1e-12);
    EXPECT_NEAR(coarse[0][2], 10.0, 1e-12);
}

}  // namespace
