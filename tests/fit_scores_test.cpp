/*
 * Checks the scores that compare a bead chain's pair distances with a matrix of target distances,
 * and the two helpers behind them: picking values by sorted place, and a record of which pairs
 * were measured. Small chains with round coordinates give scores that can be worked out by hand,
 * while seeded random chains are compared with a plain reference computed in the test. Matrix and
 * shared-block input must give identical results, so those comparisons are exact rather than
 * within a tolerance. An undefined score is NaN, which equals nothing, itself included, so it is
 * tested with isnan.
 */
#include "chromlat/scoring/fit_scores.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "chromlat/scoring/order_statistics.h"
#include "support/lattice_walk.h"
#include "support/rank_correlation.h"

namespace {

struct bead {
    double x, y, z;
};

// The order of the beads matters: neighbours in the list are the chain's bonds, which the bond
// range score measures.
Double_list chain_of(const std::vector<bead>& beads) {
    Double_list list;
    for (const bead& b : beads) list.append_node(b.x, b.y, b.z);
    return list;
}

// Beads on the x axis at the given places.
Double_list line_at(const std::vector<double>& places) {
    Double_list list;
    for (double x : places) list.append_node(x, 0, 0);
    return list;
}

// A symmetric matrix whose upper triangle, row by row, holds the given targets.
DistanceMatrix targets_of(int n, const std::vector<double>& upper) {
    DistanceMatrix m(n, std::vector<double>(n, 0.0));
    // k walks the list in step with the pairs and is not checked against its length, so upper must
    // hold n(n-1)/2 values. For n = 4, entries 0 to 5 go to (0,1), (0,2), (0,3), (1,2), (1,3),
    // (2,3).
    std::size_t k = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) m[i][j] = m[j][i] = upper[k++];
    return m;
}

}  // namespace

// Beads at 0, 2, 5: distances 2, 5, 3 against targets 2, 4, 3.
TEST(FitScores, ThreeBeadsByHand) {
    Fit_scores scores = score_fit(line_at({0, 2, 5}), targets_of(3, {2, 4, 3}));
    EXPECT_EQ(scores.restrained_pairs, 3);
    EXPECT_DOUBLE_EQ(scores.spearman, 1.0);
    // The distances deviate from their mean 10/3 by -4/3, 5/3, -1/3 (squares sum to 14/3) and the
    // targets from 3 by -1, 1, 0 (squares sum to 2); the products sum to 3.
    EXPECT_DOUBLE_EQ(scores.pearson, 3.0 / std::sqrt(14.0 / 3.0 * 2.0));
    EXPECT_DOUBLE_EQ(scores.median_relative_error, 0.0);
    EXPECT_DOUBLE_EQ(scores.p90_relative_error, 0.8 * 0.25);  // between 0 and 0.25 at 1.8 of 2
    EXPECT_DOUBLE_EQ(scores.bond_range_fraction, 1.0);
    // A bead's error is the mean over its own pairs. Only the pair of the two end beads is off, by
    // 1/4, so each end averages 0.25 and 0 to 0.125, and the middle bead has 0.
    EXPECT_EQ(per_bead_fit_error(line_at({0, 2, 5}), targets_of(3, {2, 4, 3})),
              (std::vector<double>{0.125, 0.0, 0.125}));
}

// Ties take their mean rank: beads at 0, 2, 4, 6 give distances 2, 4, 6, 2, 4, 2 (ranks 2,
// 4.5, 6, 2, 4.5, 2) against targets ranked 1 to 6.
TEST(FitScores, SpearmanGivesTiesTheirMeanRank) {
    struct Case {
        std::vector<double> targets;
        double spearman;
    };
    // About the mean rank 3.5 the distance ranks have squares summing to 15 and the untied target
    // ranks 17.5; the products sum to -2 for rising targets and to 2 for falling ones.
    const std::vector<Case> cases = {
        {{1, 2, 3, 4, 5, 6}, -2.0 / std::sqrt(15.0 * 17.5)},
        {{6, 5, 4, 3, 2, 1}, 2.0 / std::sqrt(15.0 * 17.5)},
        {{2, 4, 6, 2, 4, 2}, 1.0},
        {{1, 1, 1, 1, 1, 1}, NAN},  // constant targets: undefined
    };
    for (const Case& c : cases) {
        Fit_scores scores = score_fit(line_at({0, 2, 4, 6}), targets_of(4, c.targets));
        // Constant targets have no spread, which makes the divisor of both correlations zero.
        if (std::isnan(c.spearman)) {
            EXPECT_TRUE(std::isnan(scores.spearman));
            EXPECT_TRUE(std::isnan(scores.pearson));
        } else {
            EXPECT_NEAR(scores.spearman, c.spearman, 1e-15);
        }
    }
}

// Only pairs i < j with a finite target above 0 count; the lower triangle is not read.
TEST(FitScores, RestrainedPairsAreTheUpperTriangleWithPositiveTargets) {
    // Zero, negative and infinite targets drop three of the six pairs, leaving (0,3), (1,2) and
    // (2,3), whose targets 6, 2, 2 equal their distances. The 1000s lie opposite two of these
    // counted pairs, so reading the lower triangle would spoil the perfect scores.
    DistanceMatrix m = targets_of(4, {2, 4, 6, 2, 4, 2});
    m[0][1] = 0.0;
    m[0][2] = -4.0;
    m[1][3] = INFINITY;
    m[3][0] = m[2][1] = 1000.0;
    Fit_scores scores = score_fit(line_at({0, 2, 4, 6}), m);
    EXPECT_EQ(scores.restrained_pairs, 3);
    EXPECT_DOUBLE_EQ(scores.median_relative_error, 0.0);
    EXPECT_DOUBLE_EQ(scores.pearson, 1.0);
    std::vector<double> errors = per_bead_fit_error(line_at({0, 2, 4, 6}), m);
    EXPECT_EQ(errors, (std::vector<double>{0.0, 0.0, 0.0, 0.0}));
    // Now only the pair (2,3) has a target: beads 0 and 1 have nothing to average and get NaN
    // rather than 0, which would read as a perfect fit.
    m[0][3] = m[1][2] = 0.0;
    errors = per_bead_fit_error(line_at({0, 2, 4, 6}), m);
    EXPECT_TRUE(std::isnan(errors[0]) && std::isnan(errors[1]));
    EXPECT_EQ(errors[2], 0.0);
}

TEST(FitScores, SharedTargetBlockScoresLikeItsMatrix) {
    DistanceMatrix m = targets_of(5, {2, 4, 6, 8, 2, 4, 6, 2, 4, 2});
    // One pair without a target and one far off its target make the two input forms agree on
    // skipping and on a nonzero error too.
    m[0][2] = 0.0;
    m[1][4] = 30.0;
    const Double_list chain = chain_of({{0, 0, 0}, {2, 0, 0}, {3, 3, 0}, {3, 3, 3}, {4, 4, 4}});
    const Fit_scores from_matrix = score_fit(chain, m);
    const Fit_scores from_block = score_fit(chain, *share_targets(m));
    EXPECT_EQ(from_block.restrained_pairs, from_matrix.restrained_pairs);
    EXPECT_EQ(from_block.spearman, from_matrix.spearman);
    EXPECT_EQ(from_block.pearson, from_matrix.pearson);
    EXPECT_EQ(from_block.median_relative_error, from_matrix.median_relative_error);
    EXPECT_EQ(from_block.p90_relative_error, from_matrix.p90_relative_error);
}

TEST(FitScores, TooFewPairsLeaveScoresUndefined) {
    Fit_scores none = score_fit(line_at({0}), targets_of(1, {}));
    EXPECT_EQ(none.restrained_pairs, 0);
    for (double value : {none.spearman, none.pearson, none.median_relative_error, none.p90_relative_error,
                         none.bond_range_fraction})
        EXPECT_TRUE(std::isnan(value));
    // A single pair has an error, |3 - 2| / 2 = 0.5, which is both its median and its 90th
    // percentile, but a correlation needs at least two pairs.
    Fit_scores one = score_fit(line_at({0, 3}), targets_of(2, {2}));
    EXPECT_EQ(one.restrained_pairs, 1);
    EXPECT_TRUE(std::isnan(one.spearman));
    EXPECT_DOUBLE_EQ(one.median_relative_error, 0.5);
    EXPECT_DOUBLE_EQ(one.p90_relative_error, 0.5);
    EXPECT_DOUBLE_EQ(one.bond_range_fraction, 1.0);
}

// Bonds of squared length 4 and 10 are in range, 3 and 11 are not.
TEST(FitScores, BondRangeIsTwoToRootTenInclusive) {
    Double_list chain = chain_of({{0, 0, 0}, {2, 0, 0}, {3, 3, 0}, {3, 3, 3}, {4, 4, 4}, {7, 5, 5}});
    // The bonds have squared lengths 4, 10, 9, 3 and 11, so three of five count. The targets only
    // need to be there; they play no part in this fraction.
    Fit_scores scores = score_fit(chain, targets_of(6, std::vector<double>(15, 3.0)));
    EXPECT_DOUBLE_EQ(scores.bond_range_fraction, 3.0 / 5.0);
}

TEST(FitScores, LocalFitKeepsPairsAtMostTheSeparationApart) {
    Double_list chain;
    for (int k = 0; k < 12; ++k) chain.append_node(2.0 * k, 0, 0);
    std::vector<double> upper;
    // Targets equal the distances up to two places apart and are 1 beyond that, so the near pairs
    // fit perfectly while the far ones pull the score of the whole chain down.
    for (int i = 0; i < 12; ++i)
        for (int j = i + 1; j < 12; ++j) upper.push_back(j - i <= 2 ? 2.0 * (j - i) : 1.0);
    DistanceMatrix targets = targets_of(12, upper);
    // Twelve beads have 66 pairs, and 65 leaves out just the one 11 places apart, so this count
    // holds only while local_pair_separation is 10. A separation of 2 keeps 11 + 10 = 21 pairs.
    EXPECT_EQ(score_local_fit(chain, targets, local_pair_separation).restrained_pairs, 65);
    EXPECT_EQ(score_local_fit(chain, targets, 0).restrained_pairs, 0);
    Fit_scores near = score_local_fit(chain, targets, 2);
    EXPECT_EQ(near.restrained_pairs, 21);
    EXPECT_DOUBLE_EQ(near.spearman, 1.0);
    EXPECT_DOUBLE_EQ(near.p90_relative_error, 0.0);
    EXPECT_LT(score_fit(chain, targets).spearman, 0.5);
}

// On lattice chains, whose distances tie often, against integer targets that tie too.
TEST(FitScores, SpearmanMatchesThePlainRankCorrelationForEverySeed) {
    for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        lattice_walk walk = lattice_walk::make(40, seed);
        Double_list chain;
        for (std::size_t k = 0; k < walk.xs.size(); ++k)
            chain.append_node(walk.xs[k], walk.ys[k], walk.zs[k]);
        std::mt19937 generator(seed);
        std::vector<double> upper;
        // Targets run from 1 to 12, never 0, so all 780 pairs are restrained. The reference
        // matches values by position, so this list and pair_distances must go through the pairs in
        // the same order.
        for (int k = 0; k < 40 * 39 / 2; ++k) upper.push_back(1 + generator() % 12);
        Fit_scores scores = score_fit(chain, targets_of(40, upper));
        double reference = spearman(pair_distances(walk.xs, walk.ys, walk.zs), upper);
        EXPECT_NEAR(scores.spearman, reference, 1e-13) << "seed " << seed;
        EXPECT_GE(scores.p90_relative_error, scores.median_relative_error);
        EXPECT_DOUBLE_EQ(scores.bond_range_fraction, 1.0);
    }
}

// Against a full sort, for spreads that fill one bucket, many buckets, or tie heavily.
TEST(OrderStatistics, EqualTheSortedValuesForEverySeed) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        std::mt19937 generator(seed);
        std::exponential_distribution<double> wide(0.01);
        std::uniform_int_distribution<int> few(0, 5);
        for (int kind = 0; kind < 3; ++kind) {
            std::vector<double> values;
            // Kind 0 spreads widely about a mean of 100, kind 1 has six distinct values, and kind
            // 2 alternates between 1 and a number 1e-15 above it, still distinct as a double.
            for (int k = 0; k < 20000; ++k)
                values.push_back(kind == 0   ? wide(generator)
                                 : kind == 1 ? few(generator)
                                             : 1.0 + k % 2 * 1e-15);
            // The zero brings the count to 20001, so place 20000 is the largest value and 10000
            // the median. In kind 2 it also stretches the range, leaving all other values crowded
            // at its top end.
            values.push_back(0.0);
            std::vector<double> sorted = values;
            std::sort(sorted.begin(), sorted.end());
            const std::vector<std::size_t> places = {0, 1, 10000, 10001, 18000, 20000};
            std::vector<double> expected;
            for (std::size_t place : places) expected.push_back(sorted[place]);
            EXPECT_EQ(order_statistics(values, places), expected) << "seed " << seed << " kind " << kind;
        }
    }
}

// Beyond exact_scoring_pairs the scores come from a fixed uniform sample of about that many
// pairs: every restrained pair is still counted, and the sample's scores stay close to those of
// all pairs (here computed by hand), the same in every call.
TEST(FitScores, LongChainsAreScoredOnAFixedUniformSample) {
    // 3200 beads give 5118400 pairs, which must stay above exact_scoring_pairs for sampling to
    // start; raising that constant may call for a longer chain.
    const int n = 3200;
    std::mt19937 generator(3);
    std::normal_distribution<double> step(0.0, 1.5), noise(1.0, 0.2);
    Double_list chain;
    double x = 0, y = 0, z = 0;
    for (int i = 0; i < n; ++i)
        chain.append_node(x += step(generator), y += step(generator), z += step(generator));
    DistanceMatrix targets(n, std::vector<double>(n, 0.0));
    long double sm = 0, st = 0, smm = 0, stt = 0, smt = 0, pairs = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const double d =
                std::hypot(chain.xs[i] - chain.xs[j], chain.ys[i] - chain.ys[j], chain.zs[i] - chain.zs[j]);
            // The added 0.5 keeps each target above 0 even where the noise is near 0, so no pair
            // drops out and the sums below cover the same pairs as the count.
            const double t = targets[i][j] = targets[j][i] = d * std::abs(noise(generator)) + 0.5;
            sm += d, st += t, smm += d * d, stt += t * t, smt += d * t, pairs += 1;
        }
    // Pearson from running sums: the covariance over the root of both variances, each left
    // multiplied by the number of pairs, which cancels.
    const double pearson = static_cast<double>((smt - sm * st / pairs) /
                                               std::sqrt((smm - sm * sm / pairs) * (stt - st * st / pairs)));
    const Fit_scores scores = score_fit(chain, targets);
    EXPECT_EQ(scores.restrained_pairs, std::int64_t{n} * (n - 1) / 2);
    EXPECT_NEAR(static_cast<double>(scores.scored_pairs), static_cast<double>(exact_scoring_pairs),
                0.005 * exact_scoring_pairs);
    EXPECT_NEAR(scores.pearson, pearson, 0.002);
    // The same pairs must be drawn whichever form the targets come in, so even the rank
    // correlation of the sample is exactly equal.
    const Fit_scores again = score_fit(chain, *share_targets(targets));
    EXPECT_EQ(again.scored_pairs, scores.scored_pairs);
    EXPECT_EQ(again.spearman, scores.spearman);
    // Pairs at most 10 places apart number only 31945 here, few enough for every one to be scored
    // without sampling.
    const Fit_scores local = score_local_fit(chain, targets, local_pair_separation);
    EXPECT_EQ(local.scored_pairs, local.restrained_pairs);
}

// The measured and the filled pairs are each scored as a matrix holding only their targets would
// be; together they are the restrained pairs. Pairs without a target are in neither, whatever the
// record says of them, and without a record every pair is measured.
TEST(FitScores, MeasuredAndFilledPairsAreScoredApart) {
    const int n = 9;
    lattice_walk walk = lattice_walk::make(n, 4);
    Double_list chain;
    for (int k = 0; k < n; ++k) chain.append_node(walk.xs[k], walk.ys[k], walk.zs[k]);
    std::mt19937 generator(4);
    // Both copies are taken while targets is still all zeros, so a pair left out of one group's
    // matrix has no target there.
    DistanceMatrix targets(n, std::vector<double>(n, 0.0)), measured_only = targets, filled_only = targets;
    Measured_pairs measured = no_measured_pairs(n);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const double t = (i + j) % 5 == 0 ? 0.0 : 1.0 + generator() % 9;
            const bool is = generator() % 3 != 0;
            // The larger index goes first on purpose, as the record takes a pair in either order.
            // Pairs whose target is 0 are recorded as well, to show that the record alone does not
            // make them count.
            set_measured(measured, j, i, is);
            targets[i][j] = targets[j][i] = t;
            (is ? measured_only : filled_only)[i][j] = (is ? measured_only : filled_only)[j][i] = t;
        }
    const Fit_scores scores = score_fit(chain, targets, &measured);
    for (const auto& [group, alone] : {std::pair{scores.measured, score_fit(chain, measured_only)},
                                       std::pair{scores.filled, score_fit(chain, filled_only)}}) {
        EXPECT_EQ(group.pairs, alone.restrained_pairs);
        EXPECT_EQ(group.scored_pairs, alone.scored_pairs);
        EXPECT_EQ(group.spearman, alone.spearman);
        EXPECT_EQ(group.pearson, alone.pearson);
        EXPECT_EQ(group.median_relative_error, alone.median_relative_error);
        EXPECT_EQ(group.p90_relative_error, alone.p90_relative_error);
    }
    // Guards the comparison itself: with too few filled pairs the correlations would be NaN and
    // the equalities above could not hold.
    EXPECT_GT(scores.filled.pairs, 3);
    EXPECT_EQ(scores.measured.pairs + scores.filled.pairs, scores.restrained_pairs);
    EXPECT_EQ(score_fit(chain, *share_targets(targets), &measured).filled.spearman, scores.filled.spearman);
    const Fit_scores local = score_local_fit(chain, targets, 2, &measured);
    EXPECT_EQ(local.measured.spearman, score_local_fit(chain, measured_only, 2).spearman);
    EXPECT_EQ(local.filled.pairs, score_local_fit(chain, filled_only, 2).restrained_pairs);
    const Fit_scores unrecorded = score_fit(chain, targets);
    EXPECT_EQ(unrecorded.measured.pairs, unrecorded.restrained_pairs);
    EXPECT_EQ(unrecorded.measured.spearman, unrecorded.spearman);
    EXPECT_EQ(unrecorded.filled.pairs, 0);
    EXPECT_TRUE(std::isnan(unrecorded.filled.spearman));
}

// A band's record holds the pairs at most its width apart, each in its own place; a pair
// beyond it is never measured.
TEST(MeasuredPairs, EveryPairHasItsOwnPlaceInATriangleOrABand) {
    for (const std::size_t width : {std::size_t{0}, std::size_t{3}}) {
        const std::size_t n = 8;
        Measured_pairs pairs = no_measured_pairs(n, width);
        // A width of 0 stands for the whole triangle, 28 places for 8 beads. A band of 3 takes 3
        // places per bead, 24 in all, though only 7 + 6 + 5 = 18 pairs lie within it.
        EXPECT_EQ(pairs.measured.size(), width == 0 ? n * (n - 1) / 2 : n * width);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j) {
                // Pairs beyond the band are set too, and this must leave every other pair's mark
                // unchanged.
                set_measured(pairs, i, j, true);
                for (std::size_t a = 0; a < n; ++a)
                    for (std::size_t b = a + 1; b < n; ++b) {
                        const bool held = width == 0 || b - a <= width;
                        // Pairs are set row by row, so those marked are exactly the ones up to (i,
                        // j) in that order. After (1,3), the pair (0,7) is marked in the triangle
                        // but not in the band, and (1,4) in neither.
                        const bool marked = held && (a < i || (a == i && b <= j));
                        ASSERT_EQ(is_measured(pairs, b, a), marked) << width << ": " << i << j << a << b;
                    }
            }
        // A bead paired with itself, or with an index past the last bead, reads as not measured
        // even when every pair has been set.
        EXPECT_FALSE(is_measured(pairs, 2, 2));
        EXPECT_FALSE(is_measured(pairs, 2, n));
    }
}
