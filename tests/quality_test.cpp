#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "input/read_correlation2.h"
#include "support/capture.h"
#include "support/rank_correlation.h"

namespace {

struct coordinates {
    std::vector<double> xs, ys, zs;
};

coordinates read_coarse_file(const std::string& path) {
    coordinates result;
    std::istringstream in(read_file(path));
    double x, y, z;
    while (in >> x >> y >> z) {
        result.xs.push_back(x);
        result.ys.push_back(y);
        result.zs.push_back(z);
    }
    return result;
}

}  // namespace

// The bundled example holds the exact distances of a known 60-bead chain, so a good annealing
// recovers their order almost perfectly.
TEST(Quality, SeededRunOnTheExampleRecoversTheDistanceOrder) {
    const temp_dir scratch;
    const std::string dir = scratch.path;
    const std::string matrix = source_path("examples/example_matrix.txt");
    child_outcome run = run_chromlat_binary({"-i", matrix, "-o", dir + "/out.txt", "-seed", "7"}, dir);
    ASSERT_TRUE(run.exited);
    ASSERT_EQ(run.exit_status, 0) << run.out;

    DistanceMatrix targets = read_correlation2(matrix);
    coordinates model = read_coarse_file(dir + "/out.txt");
    ASSERT_EQ(model.xs.size(), targets.size());
    std::vector<double> target_pairs;
    for (std::size_t i = 0; i < targets.size(); ++i)
        for (std::size_t j = i + 1; j < targets.size(); ++j) target_pairs.push_back(targets[i][j]);
    EXPECT_GE(spearman(pair_distances(model.xs, model.ys, model.zs), target_pairs), 0.97);
}

TEST(Quality, SpearmanOfKnownRankings) {
    EXPECT_DOUBLE_EQ(spearman({1, 2, 3, 4}, {10, 20, 30, 40}), 1.0);
    EXPECT_DOUBLE_EQ(spearman({1, 2, 3, 4}, {4, 3, 2, 1}), -1.0);
    EXPECT_EQ(mean_ranks({5, 1, 5, 2}), (std::vector<double>{3.5, 1, 3.5, 2}));
}
