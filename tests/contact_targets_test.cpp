#include "targets/contact_targets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "support/capture.h"
#include "targets/balancing.h"
#include "targets/coarse_targets.h"
#include "targets/completion.h"
#include "targets/conversion.h"

namespace {

Contact_matrix matrix_of(const std::vector<std::vector<double>>& rows) {
    Contact_matrix matrix = make_contact_matrix(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows.size(); ++j) matrix.at(i, j) = rows[i][j];
    return matrix;
}

TEST(Conversion, PowerLawScaledToTheMedianAdjacentTarget) {
    // c^(-1/3): 8 -> 0.5, 1 -> 1; the adjacent median 0.5 becomes 2.5, so s = 5.
    const Contact_matrix counts = matrix_of({{9, 8, 1, 0}, {8, 9, 8, 0}, {1, 8, 9, 1}, {0, 0, 1, 9}});
    const DistanceMatrix targets = contacts_to_distances(counts, Bin_mask(4, false), 3.0);
    const std::vector<std::vector<double>> expected{
        {0, 2.5, 5, 0}, {2.5, 0, 2.5, 0}, {5, 2.5, 0, 5}, {0, 0, 5, 0}};
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            EXPECT_NEAR(targets[i][j], expected[i][j], 1e-12) << i << " " << j;
}

TEST(Conversion, MaskedBinsAndExtremeExponentsGiveNoNonFiniteTarget) {
    const Contact_matrix counts = matrix_of({{0, 1e-300, 5}, {1e-300, 0, 1e300}, {5, 1e300, 0}});
    for (double alpha : {3.0, 0.01, 1e-6}) {
        const DistanceMatrix targets = contacts_to_distances(counts, Bin_mask{false, false, true}, alpha);
        for (const auto& row : targets)
            for (double value : row) EXPECT_TRUE(std::isfinite(value) && value >= 0.0) << alpha;
        EXPECT_EQ(targets[0][2], 0.0);
        EXPECT_EQ(targets[2][1], 0.0);
    }
}

TEST(Balancing, WeightsMultiplyAndNanWeightsMask) {
    Contact_matrix matrix = matrix_of({{1, 2, 3}, {2, 1, 4}, {3, 4, 1}});
    matrix.weights = {0.5, std::nan(""), 2.0};
    const Bin_mask masked = apply_weights(matrix);
    EXPECT_EQ(masked, (Bin_mask{false, true, false}));
    EXPECT_EQ(matrix.counts, (std::vector<double>{0.25, 0, 3, 0, 0, 0, 3, 0, 4}));
}

TEST(Balancing, IterativeCorrectionEqualisesRowSums) {
    Contact_matrix matrix = matrix_of({{5, 10, 1, 0}, {10, 5, 4, 0}, {1, 4, 5, 0}, {0, 0, 0, 7}});
    const Bin_mask masked = iterative_correction(matrix);
    EXPECT_EQ(masked, (Bin_mask{false, false, false, true}));
    std::vector<double> sums(3, 0.0);
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            if (i != j) sums[i] += matrix.at(i, j);
    EXPECT_NEAR(sums[0] / sums[1], 1.0, 1e-4);
    EXPECT_NEAR(sums[2] / sums[1], 1.0, 1e-4);
    EXPECT_NEAR(matrix.at(0, 1), matrix.at(1, 0), 1e-12);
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
    EXPECT_EQ(targets, expected);
}

TEST(Completion, MissingOnlyKeepsMeasuredTargetsAndEveryPairTakesShorterPaths) {
    // A measured 0-2 target longer than the path through bead 1.
    const DistanceMatrix measured{{0, 2, 9}, {2, 0, 3}, {9, 3, 0}};
    DistanceMatrix kept = measured;
    complete_targets(kept, Completion_mode::missing_only);
    EXPECT_EQ(kept, measured);
    DistanceMatrix every = measured;
    complete_targets(every, Completion_mode::every_pair);
    EXPECT_EQ(every[0][2], 5.0);
    EXPECT_EQ(every[2][0], 5.0);
}

// The searches are independent: shared over threads they give the very same targets, and the
// progress is told every search once, ending at the total.
TEST(Completion, ThreadsGiveTheSameTargetsAndProgressReachesTheTotal) {
    for (const Completion_mode mode : {Completion_mode::every_pair, Completion_mode::missing_only}) {
        std::mt19937 generator(11);
        std::uniform_real_distribution<double> length(1.0, 9.0);
        std::bernoulli_distribution measured(0.2);
        DistanceMatrix alone(150, std::vector<double>(150, 0.0));
        for (std::size_t i = 0; i < alone.size(); ++i)
            for (std::size_t j = i + 1; j < alone.size(); ++j)
                if (measured(generator)) alone[i][j] = alone[j][i] = length(generator);
        DistanceMatrix shared = alone;
        complete_targets(alone, mode);
        std::size_t last_done = 0, calls = 0;
        complete_targets(shared, mode, Completion_work{4, [&](std::size_t done, std::size_t total) {
                                                           EXPECT_GT(done, last_done);
                                                           EXPECT_EQ(total, 150u);
                                                           last_done = done;
                                                           ++calls;
                                                       }});
        EXPECT_EQ(shared, alone);
        EXPECT_EQ(last_done, 150u);
        EXPECT_GT(calls, 1u);
    }
}

// For any contacts, the targets of a run are complete: finite, positive off the diagonal,
// symmetric, zero on it.
TEST(ContactTargets, EveryPairHasAFiniteSymmetricTargetForEverySeed) {
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        std::mt19937 generator(seed);
        const std::size_t n = 5 + generator() % 40;
        Contact_matrix contacts = make_contact_matrix(n);
        std::poisson_distribution<int> draw(0.4);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i; j < n; ++j) contacts.at(i, j) = contacts.at(j, i) = draw(generator);
        contacts.at(0, 1) = contacts.at(1, 0) = 1;  // at least one contact
        for (bool balance : {true, false}) {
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
    for (std::size_t i = 0; i < 12; ++i)
        for (std::size_t j = 0; j < 12; ++j) fine.at(i, j) = 1.0 + static_cast<double>(i / 10 + j / 10);
    for (std::size_t k = 0; k < 12; ++k)
        fine.bins.push_back(
            Genome_bin{"chr1", 100 * static_cast<std::int64_t>(k), 100 * static_cast<std::int64_t>(k) + 100});
    Bin_mask masked(12, false);
    masked[3] = masked[10] = true;
    Bin_mask coarse_masked;
    const Contact_matrix coarse = block_contacts(fine, masked, coarse_masked);
    ASSERT_EQ(coarse.size, 2u);
    EXPECT_EQ(coarse.counts, (std::vector<double>{1, 2, 2, 3}));
    EXPECT_EQ(coarse_masked, (Bin_mask{false, false}));
    EXPECT_EQ(coarse.bins, (std::vector<Genome_bin>{{"chr1", 0, 1000}, {"chr1", 1000, 1200}}));
    masked[11] = true;
    block_contacts(fine, masked, coarse_masked);
    EXPECT_EQ(coarse_masked, (Bin_mask{false, true}));
}

TEST(CoarseTargets, AnchorsLandOnTheFineScale) {
    // 3 coarse beads anchor fine beads 0, 10 and 24 (the last one).
    DistanceMatrix fine(25, std::vector<double>(25, 0.0));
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
