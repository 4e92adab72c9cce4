/*
 * Tests finish_chain, which moves a chain's beads off the lattice to bring their distances nearer
 * to given targets. A smooth coil supplies the truth: its distances, scaled where a limit is meant
 * to bind, become the targets, and the chain starts on the coil or on whole coordinates near it.
 * finish_chain changes the chain in place, so what a test needs of the starting chain is saved
 * before the call.
 */
#include "chromlat/engine/continuous_finish.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct Chain_points {
    std::vector<double> x, y, z;
};

// A smooth coil off the lattice, bonds about 2.5 units: the truth the targets are taken from.
Chain_points coil(int beads) {
    Chain_points truth;
    for (int k = 0; k < beads; ++k) {
        // Neighbours lie 2.82 apart: the chord 12 * sin(0.225) = 2.68 across and 0.9 up. The cases
        // where a limit binds rest on this length.
        const double turn = 0.45 * k;
        truth.x.push_back(20.0 + 6.0 * std::cos(turn));
        truth.y.push_back(20.0 + 6.0 * std::sin(turn));
        truth.z.push_back(20.0 + 0.9 * k);
    }
    return truth;
}

double gap(const Chain_points& p, std::size_t i, std::size_t j) {
    return std::hypot(p.x[i] - p.x[j], p.y[i] - p.y[j], p.z[i] - p.z[j]);
}

// The truth on the lattice, each coordinate rounded and moved by up to one site (seeded).
Double_list lattice_start(const Chain_points& truth, std::uint32_t seed) {
    std::mt19937 generator(seed);
    // Rounding moves a coordinate by up to 0.5 and the shift by up to 1, so a bead starts at most
    // 1.5 off on each axis.
    std::uniform_int_distribution<int> shift(-1, 1);
    Double_list chain;
    for (std::size_t k = 0; k < truth.x.size(); ++k)
        chain.append_node(std::round(truth.x[k]) + shift(generator),
                          std::round(truth.y[k]) + shift(generator),
                          std::round(truth.z[k]) + shift(generator));
    return chain;
}

Double_list off_lattice_start(const Chain_points& truth) {
    Double_list chain;
    for (std::size_t k = 0; k < truth.x.size(); ++k) chain.append_node(truth.x[k], truth.y[k], truth.z[k]);
    return chain;
}

Target_block targets_of(const Chain_points& truth, std::size_t band, double scale = 1.0) {
    const std::size_t n = truth.x.size();
    if (band == 0) {
        DistanceMatrix matrix(n, std::vector<double>(n, 0.0));
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) matrix[i][j] = i == j ? 0.0 : scale * gap(truth, i, j);
        return Target_block(std::move(matrix));
    }
    Target_block::Band banded{n, band, std::vector<double>(n * band, 0.0)};
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 1; k <= band && i + k < n; ++k)
            banded.upper[i * band + k - 1] = scale * gap(truth, i, i + k);
    return Target_block(banded);
}

Chain_points points_of(const Double_list& chain) {
    return {chain.x_values(), chain.y_values(), chain.z_values()};
}

// The targets are the coil's distances times target_scale; the chain starts on the lattice near
// the coil, or (where a limit binds) on the coil itself, which keeps the limits.
struct Finish_case {
    const char* name;
    std::size_t band;  // 0: every pair restrained
    double max_bond;
    double exclusion_radius;
    double target_scale;
    bool on_lattice;
    double stress_share;  // the finish leaves less than this share of the starting stress
};

class Finish_cases : public testing::TestWithParam<Finish_case> {};

TEST_P(Finish_cases, LowersTheStressKeepsTheConstraintsAndGivesTheSameChainOnAnyThreads) {
    const Finish_case& c = GetParam();
    const Chain_points truth = coil(60);
    const Target_block targets = targets_of(truth, c.band, c.target_scale);
    Finish_settings settings;
    settings.max_bond = c.max_bond;
    settings.exclusion_radius = c.exclusion_radius;
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        // four is copied before any finish, so both runs start from the same coordinates. Off the
        // lattice the seed plays no part and the three passes are alike.
        Double_list one = c.on_lattice ? lattice_start(truth, seed) : off_lattice_start(truth), four = one;
        const double before = weighted_stress(one, targets, settings.weight_power);
        const Finish_outcome outcome = finish_chain(one, targets, settings);
        settings.threads = 4;
        finish_chain(four, targets, settings);
        // settings outlives the pass, so the next seed's first run needs the single thread back.
        settings.threads = 1;
        EXPECT_EQ(one.x_values(), four.x_values()) << "seed " << seed;
        EXPECT_EQ(one.y_values(), four.y_values()) << "seed " << seed;
        EXPECT_EQ(one.z_values(), four.z_values()) << "seed " << seed;
        EXPECT_GT(outcome.rounds, 0);
        EXPECT_DOUBLE_EQ(outcome.start_stress, before);
        EXPECT_LT(outcome.end_stress, c.stress_share * before) << "seed " << seed;
        const Chain_points fitted = points_of(one);
        for (std::size_t i = 0; i < fitted.x.size(); ++i) {
            for (double v : {fitted.x[i], fitted.y[i], fitted.z[i]}) {
                // Coordinates must be whole thousandths; the tolerance is there because most such
                // values have no exact binary form.
                EXPECT_NEAR(v * 1000.0, std::round(v * 1000.0), 1e-6) << "bead " << i;
            }
            if (i + 1 < fitted.x.size()) {
                EXPECT_LE(gap(fitted, i, i + 1), c.max_bond);
            }
            for (std::size_t j = i + 1; j < fitted.x.size(); ++j)
                EXPECT_GE(gap(fitted, i, j), c.exclusion_radius) << i << " " << j;
        }
    }
}

// The last two cases pull against a limit: 1.2 * 2.82 = 3.39 is longer than the bond limit 3.0,
// and 0.9 * 2.82 = 2.54 is closer than the radius 2.7. The coil's own 2.82 keeps both limits, so
// it can be the start; a share of 1.0 asks only for some gain.
INSTANTIATE_TEST_SUITE_P(Targets, Finish_cases,
                         testing::Values(Finish_case{"dense", 0, 8.0, 0.0, 1.0, true, 0.1},
                                         Finish_case{"band", 10, 8.0, 0.0, 1.0, true, 0.1},
                                         Finish_case{"bonds_held_short", 0, 3.0, 0.0, 1.2, false, 1.0},
                                         Finish_case{"beads_held_apart", 0, 8.0, 2.7, 0.9, false, 1.0}),
                         [](const testing::TestParamInfo<Finish_case>& info) { return info.param.name; });

TEST(Finish, LeavesAChainThatAlreadyMeetsItsTargetsWhereItIs) {
    const Chain_points truth = coil(30);
    Double_list chain = lattice_start(truth, 4);
    const Chain_points start = points_of(chain);
    // Targets taken from the starting chain itself make its stress zero. Its coordinates are whole
    // numbers, which rounding to thousandths leaves alone, hence the exact comparisons below.
    const Target_block targets = targets_of(start, 0);
    Finish_settings settings;
    settings.max_bond = 8.0;
    const Finish_outcome outcome = finish_chain(chain, targets, settings);
    EXPECT_EQ(outcome.rounds, 0);
    EXPECT_NEAR(outcome.end_stress, 0.0, 1e-20);
    EXPECT_EQ(chain.x_values(), start.x);
    EXPECT_EQ(chain.z_values(), start.z);
}

TEST(Finish, RoundsAChainOffTheLatticeEvenWhenNoRoundIsKept) {
    const Chain_points truth = coil(30);
    Double_list chain = off_lattice_start(truth);
    const Target_block targets = targets_of(truth, 0, 1.1);
    Finish_settings settings;
    settings.max_bond = 8.0;
    // Targets 1.1 times the coil's distances leave something to gain, but with no round allowed
    // the rounding is the only change left.
    settings.max_rounds = 0;
    const Finish_outcome outcome = finish_chain(chain, targets, settings);
    EXPECT_EQ(outcome.rounds, 0);
    const Chain_points finished = points_of(chain);
    for (std::size_t i = 0; i < finished.x.size(); ++i) {
        EXPECT_EQ(finished.x[i], std::round(truth.x[i] * 1000.0) / 1000.0) << "bead " << i;
        EXPECT_EQ(finished.y[i], std::round(truth.y[i] * 1000.0) / 1000.0) << "bead " << i;
        EXPECT_EQ(finished.z[i], std::round(truth.z[i] * 1000.0) / 1000.0) << "bead " << i;
    }
    // The reported stress must be that of the rounded chain, not of the coordinates before
    // rounding.
    EXPECT_NEAR(outcome.end_stress, weighted_stress(chain, targets, settings.weight_power), 1e-15);
}

}  // namespace

// A bond the lattice moves left at exactly the limit does not hold back the whole finish: the
// rounds go on, that bond grows no longer than it was (but for the rounding), the others keep the
// limit with its margin.
TEST(Finish, ABondAtTheLimitKeepsItsLengthAndTheRoundsGoOn) {
    const Chain_points truth = coil(40);
    Double_list chain = lattice_start(truth, 5);
    const std::size_t last = chain.size() - 1;
    const Point before = chain.point(last - 1);
    // set_value counts beads from one and point from zero, so last + 1 is the final bead; it lands
    // exactly 8 from its neighbour along x.
    chain.set_value(static_cast<double>(last + 1), before.x + 8.0, before.y, before.z);
    const Target_block targets = targets_of(truth, 0);
    Finish_settings settings;
    settings.max_bond = 8.0;
    const Finish_outcome outcome = finish_chain(chain, targets, settings);
    EXPECT_GT(outcome.rounds, 0);
    EXPECT_LT(outcome.end_stress, outcome.start_stress);
    const Chain_points fitted = points_of(chain);
    // Rounding moves each end by up to half a step per axis, so the bond can grow by up to 1.73
    // steps; two are allowed.
    EXPECT_LE(gap(fitted, last - 1, last), 8.0 + 2 * finish_coordinate_step);
    for (std::size_t i = 0; i + 2 < fitted.x.size(); ++i) EXPECT_LE(gap(fitted, i, i + 1), 8.0) << i;
}
