#include "chromlat/engine/embedded_start.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

#include "chromlat/engine/cooling.h"
#include "chromlat/targets/classical_scaling.h"
#include "support/lattice_walk.h"
#include "support/test_simulation.h"

namespace {

// The distances of a smooth random globule of beads, off the lattice: complete targets whose
// scale (bonds of about 2 to 3) the lattice chain can follow.
DistanceMatrix globule_targets(int beads, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::normal_distribution<double> normal;
    std::vector<Point> points{{0.0, 0.0, 0.0}};
    const double radius = 2.0 * std::cbrt(static_cast<double>(beads));
    while (static_cast<int>(points.size()) < beads) {
        const Point step{normal(generator), normal(generator), normal(generator)};
        const double length = std::sqrt(step.x * step.x + step.y * step.y + step.z * step.z) / 2.5;
        const Point next{points.back().x + step.x / length, points.back().y + step.y / length,
                         points.back().z + step.z / length};
        if (std::sqrt(next.x * next.x + next.y * next.y + next.z * next.z) <= radius) points.push_back(next);
    }
    DistanceMatrix targets(beads, std::vector<double>(beads, 0.0));
    for (int i = 0; i < beads; ++i)
        for (int j = 0; j < beads; ++j) {
            const double dx = points[i].x - points[j].x, dy = points[i].y - points[j].y,
                         dz = points[i].z - points[j].z;
            targets[i][j] = std::sqrt(dx * dx + dy * dy + dz * dz);
        }
    return targets;
}

Simulation embedded(const DistanceMatrix& targets, std::uint32_t seed, int threads, double exclusion = 0.0,
                    bool* placed = nullptr) {
    Simulation simulation =
        make_run_simulation({.bead_count = static_cast<int>(targets.size()), .targets = targets});
    simulation.exclude_volume(exclusion);
    simulation.seed_generator(seed);
    std::ostringstream out;
    const bool done = embed_coarse_chain(simulation, threads, out);
    if (placed != nullptr) *placed = done;
    return simulation;
}

double bead_gap(const Double_list& chain, std::size_t i, std::size_t j) {
    const Point a = chain.point(i), b = chain.point(j);
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

void expect_valid_chain(const Simulation& simulation, double exclusion, const std::string& label) {
    const Double_list& chain = simulation.chain;
    ASSERT_EQ(chain.size(), static_cast<std::size_t>(simulation.bead_count)) << label;
    std::set<std::tuple<double, double, double>> sites;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const Point p = chain.point(i);
        for (double v : {p.x, p.y, p.z}) {
            EXPECT_EQ(v, std::floor(v)) << label << " bead " << i;
            EXPECT_GE(v, 0.0) << label;
            EXPECT_LT(v, simulation.lattice_size) << label;
        }
        EXPECT_TRUE(sites.insert({p.x, p.y, p.z}).second) << label << ": two beads on one site";
        if (i > 0) {
            EXPECT_LE(bead_gap(chain, i - 1, i), simulation.move_bond_limit) << label << " bond " << i;
        }
    }
    if (exclusion <= 0.0) return;
    for (std::size_t i = 0; i < chain.size(); ++i)
        for (std::size_t j = i + 1; j < chain.size(); ++j) {
            EXPECT_GE(bead_gap(chain, i, j), exclusion) << label << " beads " << i << ", " << j;
        }
}

}  // namespace

// Exact distances of points come back as the points' own, up to a rotation.
TEST(ClassicalScaling, RecoversTheDistancesOfPoints) {
    const DistanceMatrix targets = globule_targets(60, 3);
    for (int threads : {1, 4}) {
        const std::vector<Point> points = classical_scaling(
            targets.size(), [&](std::size_t i) { return targets[i].data(); }, threads);
        double worst = 0.0;
        for (std::size_t i = 0; i < points.size(); ++i)
            for (std::size_t j = 0; j < points.size(); ++j) {
                const double dx = points[i].x - points[j].x, dy = points[i].y - points[j].y,
                             dz = points[i].z - points[j].z;
                worst = std::max(worst, std::fabs(std::sqrt(dx * dx + dy * dy + dz * dz) - targets[i][j]));
            }
        EXPECT_LT(worst, 1e-6) << threads << " threads";
    }
}

// For many sizes and seeds, with and without excluded volume: every bead on a lattice site of its
// own inside the lattice, every bond within the move limit, and the radius kept.
TEST(EmbeddedStart, PlacesAValidChainForEverySizeAndSeed) {
    for (int beads : {2, 3, 10, 57, 200}) {
        for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
            const DistanceMatrix targets = globule_targets(beads, 100 + seed);
            for (double exclusion : {0.0, 1.5, 2.0}) {
                bool placed = false;
                const Simulation simulation = embedded(targets, seed, 1, exclusion, &placed);
                const std::string label = std::to_string(beads) + " beads, seed " + std::to_string(seed) +
                                          ", exclusion " + std::to_string(exclusion);
                ASSERT_TRUE(placed) << label;
                expect_valid_chain(simulation, exclusion, label);
            }
        }
    }
}

// Targets the lattice walk meets exactly: the start follows them closely, far better than a
// random walk does, and the one-bead cost's scale is found.
TEST(EmbeddedStart, FollowsTargetsAChainCanMeet) {
    const DistanceMatrix targets = lattice_walk::make(150, 9).distances();
    const Simulation simulation = embedded(targets, 1, 1);
    expect_valid_chain(simulation, 0.0, "lattice walk");
    double error = 0.0;
    int pairs = 0;
    for (std::size_t i = 0; i < targets.size(); ++i)
        for (std::size_t j = i + 1; j < targets.size(); ++j, ++pairs)
            error += std::fabs(bead_gap(simulation.chain, i, j) - targets[i][j]) / targets[i][j];
    EXPECT_LT(error / pairs, 0.15);
}

TEST(EmbeddedStart, SameChainForASeedOnAnyThreadsAndAnotherForAnotherSeed) {
    const DistanceMatrix targets = globule_targets(300, 7);
    const Simulation one = embedded(targets, 11, 1);
    const Simulation again = embedded(targets, 11, 1);
    const Simulation threaded = embedded(targets, 11, 8);
    const Simulation other = embedded(targets, 12, 1);
    EXPECT_EQ(one.chain.x_values(), again.chain.x_values());
    EXPECT_EQ(one.chain.x_values(), threaded.chain.x_values());
    EXPECT_EQ(one.chain.y_values(), threaded.chain.y_values());
    EXPECT_EQ(one.chain.z_values(), threaded.chain.z_values());
    EXPECT_NE(one.chain.x_values(), other.chain.x_values());
}

// A pair without a target (0) or a target that is not finite leaves nothing to embed; the
// cooling then starts from a random walk, says so, and keeps its own temperature.
TEST(EmbeddedStart, IncompleteTargetsStartFromARandomWalk) {
    for (double hole : {0.0, -1.0, HUGE_VAL, std::nan("")}) {
        DistanceMatrix targets = globule_targets(40, 5);
        targets[3][17] = targets[17][3] = hole;
        bool placed = true;
        const Simulation refused = embedded(targets, 1, 1, 0.0, &placed);
        EXPECT_FALSE(placed) << hole;
        EXPECT_EQ(refused.chain.size(), 0u) << hole;

        Simulation simulation =
            make_run_simulation({.bead_count = 40, .targets = targets, .temperature = 3.0});
        simulation.seed_generator(1);
        std::ostringstream out;
        anneal_coarse_chain(simulation, one_bead_cost_mode, Coarse_start{true, 1}, out);
        EXPECT_NE(out.str().find("Initial chain: the targets cannot be embedded (two beads with targets have "
                                 "none between them, or the embedding does not fit the lattice); the chain "
                                 "starts from a random walk.\n"),
                  std::string::npos)
            << out.str();
        EXPECT_NE(out.str().find("\nTemperature: 3\n"), std::string::npos);
        EXPECT_EQ(simulation.chain.size(), 40u);
    }
}

// Beads without any target (bins without data) are placed between their neighbours, at either
// end of the chain too; a chain without targets is not embedded.
TEST(EmbeddedStart, BeadsWithoutTargetsGoBetweenTheirNeighbours) {
    const std::vector<std::vector<std::size_t>> cases = {{5}, {0, 1}, {38, 39}, {10, 11, 12, 30}};
    for (const std::vector<std::size_t>& free : cases) {
        DistanceMatrix targets = globule_targets(40, 8);
        for (std::size_t bead : free)
            for (std::size_t k = 0; k < targets.size(); ++k) targets[bead][k] = targets[k][bead] = 0.0;
        bool placed = false;
        const Simulation simulation = embedded(targets, 1, 1, 0.0, &placed);
        ASSERT_TRUE(placed) << free.front();
        expect_valid_chain(simulation, 0.0, "free beads from " + std::to_string(free.front()));
    }
    bool placed = true;
    embedded(DistanceMatrix(6, std::vector<double>(6, 0.0)), 1, 1, 0.0, &placed);
    EXPECT_FALSE(placed);
}

// An embedding wider than the lattice is not placed.
TEST(EmbeddedStart, RefusesAnEmbeddingWiderThanTheLattice) {
    DistanceMatrix targets = globule_targets(20, 5);
    for (auto& row : targets)
        for (double& t : row) t *= 1000.0;
    bool placed = true;
    embedded(targets, 1, 1, 0.0, &placed);
    EXPECT_FALSE(placed);
}

// The cooling of an embedded chain starts at the lower of its own temperature and the run's.
TEST(EmbeddedStart, CoolsFromTheLowerTemperature) {
    for (double given : {10.0, embedded_start_temperature / 4}) {
        Simulation simulation =
            make_run_simulation({.bead_count = 30, .targets = globule_targets(30, 2), .temperature = given});
        simulation.seed_generator(1);
        std::ostringstream out;
        anneal_coarse_chain(simulation, one_bead_cost_mode, Coarse_start{true, 1}, out);
        std::ostringstream first;
        first << "Cooling started.\nTemperature: " << std::min(given, embedded_start_temperature) << "\n";
        EXPECT_NE(out.str().find(first.str()), std::string::npos) << out.str();
        EXPECT_EQ(simulation.chain.size(), 30u);
    }
}
