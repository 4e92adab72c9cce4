/*
 * Checks how a block built from a distance matrix lays out its rows, answers lookups outside the
 * given data and decides whether a row may use the estimated step. Each test builds its block
 * directly, except the sharing test, which goes through share_targets. Expected strides show the
 * padding: 3 columns take 8 doubles per row and 9 columns take 16.
 */
#include "chromlat/model/target_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

bool aligned(const void* address) {
    return reinterpret_cast<std::uintptr_t>(address) % Target_block::alignment == 0;
}

}  // namespace

TEST(Target_block, RowsAreAlignedPaddedWithZerosAndReleasedFromTheMatrix) {
    // Kept as a named variable so the test can look at it after the move, when the block must have
    // left it empty.
    DistanceMatrix matrix{{0, 2, 3}, {2, 0, 4}, {3, 4, 0}};
    const Target_block block(std::move(matrix));
    EXPECT_TRUE(matrix.empty());
    ASSERT_EQ(block.rows(), 3u);
    EXPECT_EQ(block.columns(), 3u);
    EXPECT_EQ(block.stride(), 8u);
    for (std::size_t r = 0; r < 3; ++r) {
        EXPECT_TRUE(aligned(block.row(r)));
        // Columns 3 to 7 are padding. They must read as zero, the same value that stands for a
        // missing entry.
        for (std::size_t c = 3; c < block.stride(); ++c) EXPECT_EQ(block.row(r)[c], 0.0);
    }
    EXPECT_EQ(block.row(1)[2], 4.0);
    EXPECT_EQ(block.to_matrix(), (DistanceMatrix{{0, 2, 3}, {2, 0, 4}, {3, 4, 0}}));
}

TEST(Target_block, ShortRowsAndMissingEntriesCarryNoRestraint) {
    // The longest row sets the width, so row 1 with its single value is filled with zeros up to
    // column 9.
    const Target_block block(DistanceMatrix{{0, 1, 2, 3, 4, 5, 6, 7, 8}, {1}});
    EXPECT_EQ(block.columns(), 9u);
    EXPECT_EQ(block.stride(), 16u);
    EXPECT_EQ(block.at(1, 0), 1.0);
    EXPECT_EQ(block.at(1, 5), 0.0);
    EXPECT_EQ(block.at(0, 8), 8.0);
    // Column 9 and row 2 lie just outside the 2 by 9 block; at() answers zero there instead of
    // failing.
    EXPECT_EQ(block.at(0, 9), 0.0);
    EXPECT_EQ(block.at(2, 0), 0.0);
    EXPECT_EQ(block.to_matrix()[1], (std::vector<double>{1, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Target_block, InversesAndRowsFitForTheEstimatedStep) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Row_case {
        double target;
        float inverse;
        bool suits;
    };
    // Positive targets from 2^-20 to 2^20 get a float inverse. Zero and negative targets get
    // inverse 0 and still suit the fast step, however large their magnitude, as -2^30 shows.
    // Positive targets outside the range, infinity and NaN also get 0 but rule the row out.
    const std::vector<Row_case> cases = {
        {2.0, 0.5f, true},        {3.0, static_cast<float>(1.0 / 3.0), true},
        {0.0, 0.0f, true},        {-3.0, 0.0f, true},
        {0x1p-20, 0x1p20f, true}, {0x1p20, 0x1p-20f, true},
        {0x1p-21, 0.0f, false},  // out of the range the estimate is bounded in
        {0x1p21, 0.0f, false},    {-0x1p30, 0.0f, true},
        {infinity, 0.0f, false},  {nan, 0.0f, false},
    };
    for (const Row_case& row_case : cases) {
        const Target_block block(DistanceMatrix{{0, row_case.target}, {1, 0}});
        EXPECT_EQ(block.inverse_targets(0)[1], row_case.inverse) << row_case.target;
        EXPECT_EQ(block.row_suits_fast_step(0), row_case.suits) << row_case.target;
        // Row 1 holds only 1 and 0, so it must stay suitable even when row 0 is not: the decision
        // is made per row.
        EXPECT_TRUE(block.row_suits_fast_step(1));
    }
}

TEST(Target_block, LargeBlocksStartOnAHugePageBoundary) {
    const std::size_t beads = 600;  // 600 x 600 doubles: about 2.9 MB
    const Target_block block(DistanceMatrix(beads, std::vector<double>(beads, 1.5)));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.row(0)) % (std::size_t{2} << 20), 0u);
    EXPECT_EQ(block.row(599)[599], 1.5);
    EXPECT_EQ(block.row(599)[600], 0.0);
}

TEST(Target_block, SharedBlockIsOneCopy) {
    const Shared_targets shared = share_targets(DistanceMatrix{{0, 1}, {1, 0}});
    const Shared_targets other = shared;
    EXPECT_EQ(other->row(0), shared->row(0));
    EXPECT_EQ(shared.use_count(), 2);
}

TEST(Target_block, BlocksAboveTheEstimateLimitKeepNoInversesAndTakeExactSteps) {
    const DistanceMatrix matrix(9, std::vector<double>(9, 2.0));
    // Nine rows with a stride of 16 take 144 entries, padding included. A limit of 144 still
    // admits the inverses and 143 does not. The matrix is copied into each block because the last
    // check needs it intact.
    const Target_block within(DistanceMatrix(matrix), 9 * 16);
    const Target_block beyond(DistanceMatrix(matrix), 9 * 16 - 1);
    for (std::size_t r = 0; r < 9; ++r) {
        EXPECT_TRUE(within.row_suits_fast_step(r));
        EXPECT_FALSE(beyond.row_suits_fast_step(r));
    }
    EXPECT_EQ(within.inverse_targets(3)[5], 0.5f);
    EXPECT_EQ(beyond.to_matrix(), matrix);
}
