#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "chromlat/input/read_correlation2.h"
#include "chromlat/model/double_list.h"
#include "chromlat/scoring/fit_scores.h"
#include "support/capture.h"
#include "support/rank_correlation.h"

namespace {

Double_list read_coarse_file(const std::string& path) {
    Double_list chain;
    std::istringstream in(read_file(path));
    double x, y, z;
    while (in >> x >> y >> z) chain.append_node(x, y, z);
    return chain;
}

}  // namespace

// The bundled example holds the exact distances of a known 60-bead chain, so a good annealing
// recovers their order almost perfectly. The golden file is what the seeded run writes
// (golden_test holds the program to it), so it is scored instead of running again.
TEST(Quality, SeededRunOnTheExampleRecoversTheDistanceOrder) {
    const DistanceMatrix targets = read_correlation2(source_path("examples/example_matrix.txt"));
    const Double_list model = read_coarse_file(source_path("tests/golden/single_stage_seed7.txt"));
    ASSERT_EQ(static_cast<std::size_t>(model.count), targets.size());
    const Fit_scores scores = score_fit(model, targets);
    EXPECT_EQ(scores.restrained_pairs, 60 * 59 / 2);
    EXPECT_GE(scores.spearman, 0.97);
}

TEST(Quality, SpearmanOfKnownRankings) {
    EXPECT_DOUBLE_EQ(spearman({1, 2, 3, 4}, {10, 20, 30, 40}), 1.0);
    EXPECT_DOUBLE_EQ(spearman({1, 2, 3, 4}, {4, 3, 2, 1}), -1.0);
    EXPECT_EQ(mean_ranks({5, 1, 5, 2}), (std::vector<double>{3.5, 1, 3.5, 2}));
}
