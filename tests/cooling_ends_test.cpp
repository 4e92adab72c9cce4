#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chromlat/engine/cooling.h"
#include "chromlat/model/target_block.h"
#include "support/capture.h"
#include "support/lattice_walk.h"

// Inputs on which the cooling once ran for hours: beads without any restraint move freely and
// every move of theirs is kept, so with enough of them every level looked successful. Each
// must now end, for every seed, with its warning, and leave a complete structure.
namespace {

struct Ending_case {
    const char* name;
    DistanceMatrix targets;
    std::string warning;  // the line the run must print, empty when none
};

DistanceMatrix walk_targets() { return lattice_walk::make(20, 4).distances(); }

DistanceMatrix with_free_beads(DistanceMatrix targets, const std::vector<int>& free) {
    for (int bead : free)
        for (std::size_t k = 0; k < targets.size(); ++k) targets[bead][k] = targets[k][bead] = 0.0;
    return targets;
}

DistanceMatrix single_pair() {
    DistanceMatrix targets(20, std::vector<double>(20, 0.0));
    targets[3][7] = targets[7][3] = 5.0;
    return targets;
}

// Every target off by up to a quarter, each half on its own: never refused as asymmetric.
DistanceMatrix quarter_asymmetric() {
    DistanceMatrix targets = walk_targets();
    std::mt19937 generator(11);
    std::uniform_real_distribution<double> error(-0.25, 0.25);
    for (std::vector<double>& row : targets)
        for (double& target : row) target *= 1.0 + error(generator);
    return targets;
}

std::string free_warning(int free) {
    return "Warning: " + std::to_string(free) +
           " of 20 beads have no positive target and move freely, enough to make 200 accepted moves of a "
           "level "
           "on their own; their moves do not count towards a level's success.\n";
}

std::vector<Ending_case> ending_cases() {
    return {
        {"two_of_twenty_beads_free", with_free_beads(walk_targets(), {4, 15}), free_warning(2)},
        {"a_single_restrained_pair", single_pair(), free_warning(18)},
        {"one_free_bead_cannot_carry_a_level", with_free_beads(walk_targets(), {9}), ""},
        {"a_quarter_asymmetric", quarter_asymmetric(), ""},
    };
}

class Cooling_ends : public ::testing::TestWithParam<Ending_case> {};

}  // namespace

TEST_P(Cooling_ends, ForEverySeedWithACompleteStructure) {
    const Ending_case& c = GetParam();
    temp_dir dir;
    write_matrix_file(dir.file("m.txt"), c.targets);
    for (const char* seed : {"1", "2", "3"}) {
        SCOPED_TRACE(seed);
        child_outcome run =
            run_chromlat_binary({"-i", "m.txt", "-o", "out.txt", "-seed", seed}, dir.path, 120);
        ASSERT_FALSE(run.timed_out) << "the cooling did not end";
        EXPECT_EQ(run.exit_status, 0) << run.out;
        if (c.warning.empty()) {
            EXPECT_EQ(run.out.find("move freely"), std::string::npos) << run.out;
        } else {
            EXPECT_NE(run.out.find(c.warning), std::string::npos) << run.out;
        }
        EXPECT_EQ(read_file(dir.file("out.txt")).size(), 20u * 25u);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, Cooling_ends, ::testing::ValuesIn(ending_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Counted_beads, OnlyWhenTheFreeBeadsCouldCarryALevel) {
    // Row 1 holds nothing: bead 1 is free under the one-bead cost. Above the diagonal there is
    // nothing at all: every bead is free under the all-pairs cost.
    const DistanceMatrix lower = {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}};
    const Target_block block{DistanceMatrix(lower)};
    EXPECT_EQ(restrained_beads(block, 3, 0), (std::vector<unsigned char>{0, 1, 1}));
    EXPECT_EQ(restrained_beads(block, 3, 1), (std::vector<unsigned char>{0, 0, 0}));
    EXPECT_EQ(counted_beads(block, 3, 0), (std::vector<unsigned char>{0, 1, 1}));

    // One bead in ten free makes exactly a level's 10N acceptances in its 100N moves.
    DistanceMatrix twenty = with_free_beads(walk_targets(), {0, 19});
    EXPECT_EQ(counted_beads(Target_block(DistanceMatrix(twenty)), 20, 0).size(), 20u);
    DistanceMatrix nineteen = with_free_beads(walk_targets(), {0});
    EXPECT_TRUE(counted_beads(Target_block(DistanceMatrix(nineteen)), 20, 0).empty());
    EXPECT_EQ(free_bead_warning(Target_block(DistanceMatrix(nineteen)), 20, 0), "");
    EXPECT_TRUE(counted_beads(Target_block(walk_targets()), 20, 0).empty());
}

TEST(Cooling_ends, ACoolingThatCanFallNoFurtherStopsWithAWarning) {
    struct Always_kept {
        bool step() { return true; }
        double cost() const { return 0.0; }
        double chain_cost() const { return 0.0; }
        void set_temperature(double) {}
    } moves;
    const double start = 1e-320;
    int expected_levels = 1;
    double lowest = start;
    for (; lowest * 0.9 != lowest; lowest *= 0.9) ++expected_levels;
    std::ostringstream out;
    Cooling_outcome outcome = run_cooling(moves, cooling_schedule_for(2), start, false, out);
    EXPECT_EQ(outcome.levels, expected_levels);
    EXPECT_EQ(outcome.final_temperature, lowest);
    EXPECT_LT(lowest, 1e-322);
    const std::string warning =
        "Warning: the temperature fell as far as a double goes (2.47033e-323) before three levels in a row "
        "fell "
        "short of 20 accepted moves; the cooling stops there.\n";
    ASSERT_GE(out.str().size(), warning.size());
    EXPECT_EQ(out.str().substr(out.str().size() - warning.size()), warning);
}

// At 0 the temperature never falls: a level that keeps its moves without changing the cost
// ends the cooling, while levels that keep lowering it go on as they always did.
TEST(Cooling_ends, AtZeroALevelThatLeavesTheCostAsItWasEndsTheCooling) {
    struct Kept_moves {
        double step_size;  // what each kept move takes off the cost
        double chain = 100.0;
        bool step() {
            chain -= step_size;
            return true;
        }
        double cost() const { return chain; }
        double chain_cost() const { return chain; }
        void set_temperature(double) {}
    };
    Cooling_schedule schedule = cooling_schedule_for(2);
    schedule.max_levels = 50;
    Kept_moves flat{0.0};
    std::ostringstream out;
    EXPECT_EQ(run_cooling(flat, schedule, 0.0, false, out).levels, 1);
    EXPECT_EQ(out.str(),
              "Temperature: 0\nWarning: at temperature 0 the 20 accepted moves of a level left the cost of "
              "the chain exactly as it was (100): the cooling can no longer change it and stops there.\n");

    Kept_moves falling{1e-3};
    std::ostringstream cold;
    EXPECT_EQ(run_cooling(falling, schedule, 0.0, false, cold).levels, 50);
    EXPECT_EQ(cold.str().find("Warning"), std::string::npos);

    Kept_moves warm{0.0};
    std::ostringstream above_zero;
    EXPECT_EQ(run_cooling(warm, schedule, 10.0, false, above_zero).levels, 50) << "only 0 is checked";
}

// Every target 1e20 (inside the accepted range): every cost change rounds to nothing, so at
// -t 0 every move is kept. Such a run once printed a million levels; it now ends after one.
TEST(Cooling_ends, FarTargetsAtTemperatureZeroEndAfterOneLevel) {
    temp_dir dir;
    write_matrix_file(dir.file("far.txt"), DistanceMatrix(10, std::vector<double>(10, 1e20)));
    for (const char* cost_mode : {"0", "1"}) {
        SCOPED_TRACE(cost_mode);
        child_outcome run = run_chromlat_binary(
            {"-i", "far.txt", "-o", "out.txt", "-t", "0", "-cost", cost_mode, "-seed", "1"}, dir.path, 20);
        ASSERT_FALSE(run.timed_out) << "the cooling did not end";
        EXPECT_EQ(run.exit_status, 0) << run.out.substr(0, 2000);
        const std::string warning =
            "Warning: at temperature 0 the 100 accepted moves of a level left the cost";
        EXPECT_NE(run.out.find("Cooling started.\nTemperature: 0\n" +
                               std::string(cost_mode[0] == '1' ? "Temperature: 0; Cost: " : "")),
                  std::string::npos)
            << run.out.substr(0, 2000);
        EXPECT_NE(run.out.find(warning), std::string::npos) << run.out.substr(0, 2000);
        EXPECT_LT(run.out.size(), 1000u);
        EXPECT_EQ(read_file(dir.file("out.txt")).size(), 10u * 25u);
    }
}

// Every start temperature -t accepts ends the cooling well before the level limit: from the
// largest double it falls to the usual ones in about 6,800 levels, and from the smallest above 0
// it soon can fall no further.
TEST(Cooling_ends, EveryAcceptedStartTemperatureEnds) {
    temp_dir dir;
    write_matrix_file(dir.file("m.txt"), lattice_walk::make(10, 4).distances());
    for (const char* start : {"0", "4.9e-324", "1e-300", "10", "1e300", "1.7976931348623157e308"}) {
        SCOPED_TRACE(start);
        child_outcome run =
            run_chromlat_binary({"-i", "m.txt", "-o", "out.txt", "-t", start, "-seed", "1"}, dir.path, 120);
        ASSERT_FALSE(run.timed_out) << "the cooling did not end";
        EXPECT_EQ(run.exit_status, 0) << run.out.substr(0, 2000);
        std::size_t levels = 0;
        for (std::size_t at = 0; (at = run.out.find("Temperature: ", at)) != std::string::npos; ++at)
            ++levels;
        EXPECT_GE(levels, 1u);
        EXPECT_LT(levels, 10000u);
        EXPECT_EQ(read_file(dir.file("out.txt")).size(), 10u * 25u);
    }
}
