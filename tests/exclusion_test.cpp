#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chromlat/model/exclusion_grid.h"
#include "chromlat/model/simulation.h"
#include "support/capture.h"
#include "support/test_simulation.h"

namespace {

using Coords = std::array<double, 3>;

double site_distance(const Lattice_site& a, const Lattice_site& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

int brute_force_near(const std::vector<Lattice_site>& beads, const Lattice_site& site, double radius) {
    int near = 0;
    for (const Lattice_site& bead : beads) near += site_distance(bead, site) < radius;
    return near;
}

// The closest two beads of a chain, measured between the sites they stand for.
double closest_pair(const Double_list& chain) {
    double closest = INFINITY;
    for (std::size_t i = 0; i < chain.xs.size(); ++i)
        for (std::size_t j = i + 1; j < chain.xs.size(); ++j)
            closest = std::min(closest, site_distance(site_of(chain.xs[i], chain.ys[i], chain.zs[i]),
                                                      site_of(chain.xs[j], chain.ys[j], chain.zs[j])));
    return closest;
}

// Every bead's site, and every count within 2 of a site (all that a move from that site can
// change for radii up to 2), as a recount from the chain gives them.
void expect_grid_matches_chain(const Exclusion_grid& grid, const Double_list& chain,
                               const Lattice_site& around) {
    std::vector<Lattice_site> sites;
    for (std::size_t k = 0; k < chain.xs.size(); ++k)
        sites.push_back(site_of(chain.xs[k], chain.ys[k], chain.zs[k]));
    ASSERT_EQ(grid.bead_count(), sites.size());
    for (std::size_t k = 0; k < sites.size(); ++k) ASSERT_EQ(grid.bead_site(k), sites[k]) << "bead " << k;
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy)
            for (int dz = -2; dz <= 2; ++dz) {
                const Lattice_site site{around.x + dx, around.y + dy, around.z + dz};
                ASSERT_EQ(grid.beads_near(site), brute_force_near(sites, site, grid.radius()));
            }
}

DistanceMatrix filled(std::size_t size, double value) {
    DistanceMatrix matrix(size, std::vector<double>(size, value));
    for (std::size_t i = 0; i < size; ++i) matrix[i][i] = 0.0;
    return matrix;
}

// Targets far below the chain's own distances pull every bead towards the others.
Simulation crowding_simulation(int beads, std::uint32_t seed, int fine_beads = 0) {
    Simulation simulation = make_test_simulation({.bead_count = beads,
                                                  .targets = filled(beads, 0.5),
                                                  .temperature = 0.01,
                                                  .fine_bead_count = fine_beads,
                                                  .fine_targets = filled(fine_beads, 0.5),
                                                  .expansion_index = 0.18});
    simulation.seed_generator(seed);
    return simulation;
}

// The 26 sites one whole step from centre on every axis, in the order the moves list them.
Point_list sites_around(const Lattice_site& centre) {
    Point_list candidates;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dz = -1; dz <= 1; ++dz)
                if (dx || dy || dz)
                    candidates.push_back(Point{static_cast<double>(centre.x + dx),
                                               static_cast<double>(centre.y + dy),
                                               static_cast<double>(centre.z + dz)});
    return candidates;
}

}  // namespace

TEST(Exclusion, PointsStandForTheSiteTheyRoundTo) {
    struct Case {
        Coords point;
        Lattice_site site;
    };
    const Case cases[] = {
        {{3, 0, 7}, {3, 0, 7}},
        {{2.5, -0.5, 3.49}, {3, 0, 3}},
        {{-2.5, -2.51, 0.5}, {-2, -3, 1}},
        {{1.7999999999999998, 5.4, 0}, {2, 5, 0}},
        {{1e300, -1e300, NAN}, {4194240, -4194240, -4194240}},
        {{NAN, -INFINITY, INFINITY}, {-4194240, -4194240, 4194240}},
        {{-0.5, NAN, -4194239.6}, {0, -4194240, -4194240}},
    };
    for (const Case& c : cases) EXPECT_EQ(site_of(c.point[0], c.point[1], c.point[2]), c.site);
}

TEST(Exclusion, RadiusSetsWhichSitesABeadBlocks) {
    struct Case {
        double radius;
        int blocked;  // sites within the radius of one bead, itself included
    };
    for (const Case c : {Case{1.0, 1}, Case{1.2, 7}, Case{1.5, 19}, Case{2.0, 27}, Case{0.0, 0}}) {
        Exclusion_grid grid;
        grid.reset(c.radius);
        EXPECT_EQ(grid.active(), c.radius > 0);
        grid.add_bead(Lattice_site{0, 0, 0});
        int blocked = 0;
        for (int dx = -3; dx <= 3; ++dx)
            for (int dy = -3; dy <= 3; ++dy)
                for (int dz = -3; dz <= 3; ++dz) blocked += grid.beads_near(Lattice_site{dx, dy, dz});
        EXPECT_EQ(blocked, c.blocked) << "radius " << c.radius;
    }
}

// Bead 0 at (5, 5, 5) may not step next to bead 1 at (7, 5, 5) with radius 2: the nine
// candidates at x = 6 lie at distance 1, sqrt 2 or sqrt 3 from it. Its own site never blocks it.
TEST(Exclusion, DropBlockedKeepsTheFreeCandidatesInOrder) {
    Exclusion_grid grid;
    grid.reset(2.0);
    grid.add_bead(Lattice_site{5, 5, 5});
    grid.add_bead(Lattice_site{7, 5, 5});
    Point_list candidates = sites_around(Lattice_site{5, 5, 5});
    Point_list expected;
    for (const Point& site : candidates)
        if (site.x != 6.0) expected.push_back(site);
    grid.drop_blocked(0, candidates);
    ASSERT_EQ(candidates.size(), 17u);
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(site_of(candidates[k]), site_of(expected[k])) << k;
    }
    EXPECT_TRUE(grid.free_for(1, Lattice_site{8, 5, 5}));
    EXPECT_FALSE(grid.free_for(1, Lattice_site{6, 5, 5}));
}

// Draws fall on the free candidates only, each about equally often, whether few or most of
// the candidates are blocked; with none free the draw says so.
TEST(Exclusion, DrawFreeIsUniformOverTheFreeCandidates) {
    struct Case {
        std::vector<Lattice_site> others;  // beads besides bead 0 at (5, 5, 5)
        std::size_t free_count;            // of its 26 neighbouring sites, with radius 2
    };
    const Case cases[] = {
        {{{7, 5, 5}}, 17},            // blocks the nine sites at x = 6
        {{{7, 5, 5}, {3, 5, 5}}, 8},  // and the nine at x = 4
        {{{5, 5, 5}}, 0},             // a second bead on the same site blocks all
        {{{9, 9, 9}}, 26},            // too far to block any
    };
    for (const Case& c : cases) {
        Exclusion_grid grid;
        grid.reset(2.0);
        grid.add_bead(Lattice_site{5, 5, 5});
        for (const Lattice_site& other : c.others) grid.add_bead(other);
        std::mt19937 generator(9);
        std::map<std::array<double, 3>, int> hits;
        const int draws = 26000;
        for (int d = 0; d < draws; ++d) {
            Point_list candidates = sites_around(Lattice_site{5, 5, 5});
            const std::ptrdiff_t pick = grid.draw_free(0, candidates, generator);
            if (c.free_count == 0) {
                ASSERT_EQ(pick, -1);
                continue;
            }
            ASSERT_GE(pick, 0);
            const Point& site = candidates[static_cast<std::size_t>(pick)];
            ASSERT_TRUE(grid.free_for(0, site_of(site)));
            ++hits[{site.x, site.y, site.z}];
        }
        EXPECT_EQ(hits.size(), c.free_count);
        for (const auto& [site, h] : hits) {
            EXPECT_NEAR(h, static_cast<double>(draws) / static_cast<double>(c.free_count),
                        0.1 * draws / static_cast<double>(c.free_count));
        }
    }
}

TEST(Exclusion, NearestFreePointShiftsByWholeUnits) {
    Exclusion_grid grid;
    grid.reset(1.0);
    grid.add_bead(Lattice_site{2, 2, 2});
    const Point free_point = grid.nearest_free_point(Point{4.25, 2, 2});
    EXPECT_EQ(free_point.x, 4.25);
    const Point shifted = grid.nearest_free_point(Point{2.25, 1.75, 2});
    // The first of the six face shifts in x, y, z order: x - 1.
    EXPECT_EQ(shifted.x, 1.25);
    EXPECT_EQ(shifted.y, 1.75);
    EXPECT_EQ(shifted.z, 2.0);

    grid.reset(2.0);
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) grid.add_bead(Lattice_site{10 + 3 * dx, 10 + 3 * dy, 10});
    const Point far = grid.nearest_free_point(Point{10, 10, 10});
    EXPECT_TRUE(grid.free(site_of(far)));
    EXPECT_EQ(far.x, 10.0);
    EXPECT_EQ(far.y, 10.0);
    EXPECT_EQ(std::fabs(far.z - 10.0), 2.0);
}

// Random moves of a crowding chain, the grid checked against a recount after every
// accepted one, for several radii and seeds.
TEST(Exclusion, GridAgreesWithARecountAfterEveryAcceptedMove) {
    for (double radius : {1.0, 1.5, 2.0})
        for (std::uint32_t seed : {1u, 2u}) {
            Simulation simulation = crowding_simulation(30, seed);
            simulation.temperature = 0.05;  // warm enough to keep moving, cold enough to crowd
            simulation.exclude_volume(radius);
            while (!simulation.rand_initialize(std::cout)) {
            }
            ASSERT_GE(closest_pair(simulation.chain), radius);
            int accepted = 0;
            for (int step = 0; step < 5000; ++step) {
                const Double_list& chain = simulation.chain;
                const std::vector<double> xs = chain.xs, ys = chain.ys, zs = chain.zs;
                if (!simulation.simulate_once(0, 0)) continue;
                ++accepted;
                std::size_t moved = 0;
                while (xs[moved] == chain.xs[moved] && ys[moved] == chain.ys[moved] &&
                       zs[moved] == chain.zs[moved])
                    ++moved;
                expect_grid_matches_chain(simulation.chain_exclusion, chain,
                                          site_of(xs[moved], ys[moved], zs[moved]));
                ASSERT_GE(closest_pair(chain), radius) << "seed " << seed << " step " << step;
            }
            EXPECT_GT(accepted, 1000);
        }
}

// Beads packed around a corner where eight bricks meet, moved at random by one step or by
// jumps, with and without beads sharing a site: every count and every bead's freedom around
// the move, and the moved bead's free candidates, agree with a recount, whichever bricks hold
// the sites and the copies of their neighbours.
TEST(Exclusion, GridAgreesWithARecountAcrossBrickFaces) {
    for (const bool shared_sites : {false, true})
        for (double radius : {0.5, 1.0, 1.5, 2.0}) {
            Exclusion_grid grid;
            grid.reset(radius);
            std::vector<Lattice_site> sites;
            std::mt19937 generator(7);
            std::uniform_int_distribution<int> coordinate(-10, 9);
            std::uniform_int_distribution<int> step(-1, 1);
            for (int k = 0; k < 60; ++k) {
                sites.push_back(
                    shared_sites && k % 10 == 9
                        ? sites[static_cast<std::size_t>(k - 1)]
                        : Lattice_site{coordinate(generator), coordinate(generator), coordinate(generator)});
                grid.add_bead(sites.back());
            }
            for (int move = 0; move < 1500; ++move) {
                const std::size_t bead = generator() % sites.size();
                const Lattice_site from = sites[bead];
                const Lattice_site to =
                    move % 5 == 0
                        ? Lattice_site{coordinate(generator), coordinate(generator), coordinate(generator)}
                        : Lattice_site{from.x + step(generator), from.y + step(generator),
                                       from.z + step(generator)};
                grid.move_bead(bead, to);
                sites[bead] = to;
                for (const Lattice_site& centre : {from, to})
                    for (int dx = -2; dx <= 2; ++dx)
                        for (int dy = -2; dy <= 2; ++dy)
                            for (int dz = -2; dz <= 2; ++dz) {
                                const Lattice_site site{centre.x + dx, centre.y + dy, centre.z + dz};
                                const int near = brute_force_near(sites, site, radius);
                                ASSERT_EQ(grid.beads_near(site), near)
                                    << "radius " << radius << " move " << move;
                                const int own = site_distance(sites[bead], site) < radius;
                                ASSERT_EQ(grid.free_for(bead, site), near - own == 0)
                                    << "radius " << radius << " move " << move;
                            }
                // The moved bead's candidates sorted out as a step does, read from its brick.
                Point_list candidates = sites_around(to), expected;
                for (const Point& candidate : candidates) {
                    const Lattice_site site = site_of(candidate);
                    if (brute_force_near(sites, site, radius) - (site_distance(to, site) < radius) == 0)
                        expected.push_back(candidate);
                }
                grid.drop_blocked(bead, candidates);
                ASSERT_EQ(candidates.size(), expected.size()) << "radius " << radius << " move " << move;
                for (std::size_t k = 0; k < expected.size(); ++k)
                    ASSERT_EQ(site_of(candidates[k]), site_of(expected[k]))
                        << "radius " << radius << " move " << move;
            }
        }
}

// The same crowding run without a radius puts beads on one another: the runs above test
// something.
TEST(Exclusion, CrowdingChainOverlapsWithoutARadius) {
    Simulation simulation = crowding_simulation(30, 1);
    while (!simulation.rand_initialize(std::cout)) {
    }
    for (int step = 0; step < 5000; ++step) simulation.simulate_once(0, 0);
    EXPECT_LT(closest_pair(simulation.chain), 1.0);
}

// Coarse beads 2 apart scaled by 0.5 give anchors 1 apart, so the expansion has no room and
// places fallback beads on the lines between them: with a radius they are shifted off one
// another, and the fine-tuning keeps them apart.
TEST(Exclusion, ExpansionAndFineTuningKeepTheFineChainApart) {
    for (double radius : {0.0, 1.0, 2.0}) {
        const int coarse_beads = 8, fine_beads = 62;
        Simulation simulation = crowding_simulation(coarse_beads, 4, fine_beads);
        simulation.expansion_index = 0.05;
        for (int k = 0; k < coarse_beads; ++k) simulation.chain.append_node(2.0 * k, 2.0 * (k % 2), 0);
        simulation.exclude_volume(radius);
        std::ostringstream console;
        simulation.expand_list(0.05, console);
        ASSERT_EQ(simulation.fine_chain.count, fine_beads);
        if (radius == 0.0) {
            EXPECT_LT(closest_pair(simulation.fine_chain), 1.0);
            continue;
        }
        EXPECT_GE(closest_pair(simulation.fine_chain), radius) << console.str();
        expect_grid_matches_chain(simulation.fine_exclusion, simulation.fine_chain, Lattice_site{2, 1, 0});
        simulation.temperature = 0.1;
        for (int step = 0; step < 20 * fine_beads; ++step) simulation.simulate_once(2, 2);
        EXPECT_GE(closest_pair(simulation.fine_chain), radius);
        expect_grid_matches_chain(simulation.fine_exclusion, simulation.fine_chain, Lattice_site{2, 1, 0});
    }
}

namespace {

std::string crowding_matrix(int beads) {
    std::string text;
    for (int i = 0; i < beads; ++i) {
        for (int j = 0; j < beads; ++j)
            text += std::string(i == j ? "0" : "0.5") + (j + 1 < beads ? " " : "\n");
    }
    return text;
}

// The beads of an output file of either mode: x y z, or index then x y z.
Double_list read_structure(const std::string& path, bool indexed) {
    Double_list chain;
    std::istringstream in(read_file(path));
    double index, x, y, z;
    while (true) {
        if (indexed && !(in >> index)) break;
        if (!(in >> x >> y >> z)) break;
        chain.append_node(x, y, z);
    }
    return chain;
}

}  // namespace

// Chains whose targets pull every bead onto the others, through the program: with a radius
// no two beads of the file written are closer than it, for every seed and in both modes.
TEST(Exclusion, RunsKeepTheirBeadsApartInTheFilesWritten) {
    const temp_dir scratch;
    const std::string& dir = scratch.path;
    write_file(dir + "/coarse.txt", crowding_matrix(20));
    write_file(dir + "/low.txt", crowding_matrix(4));
    write_file(dir + "/fine.txt", crowding_matrix(40));
    struct Mode {
        std::vector<std::string> args;
        bool indexed;
    };
    const Mode modes[] = {
        {{"-i", dir + "/coarse.txt"}, false},
        {{"-res", "0.05", "-e", "0.05", "-i2", dir + "/low.txt", "-i", dir + "/fine.txt"}, true},
        {{"-res", "0.05", "-e", "0.05", "-i2", dir + "/low.txt", "-i", dir + "/fine.txt", "-refine", "1"},
         true},
    };
    for (const Mode& mode : modes)
        for (const char* radius : {"0", "1", "2"}) {
            double closest_without = INFINITY;
            for (const char* seed : {"1", "2", "3"}) {
                std::vector<std::string> args = mode.args;
                args.insert(args.end(), {"-o", dir + "/out.txt", "-seed", seed, "-exclude", radius});
                child_outcome run = run_chromlat_binary(args, dir);
                ASSERT_EQ(run.exit_status, 0) << run.out;
                const Double_list written = read_structure(dir + "/out.txt", mode.indexed);
                const double closest = closest_pair(written);
                if (std::string(radius) == "0") {
                    closest_without = std::min(closest_without, closest);
                } else {
                    EXPECT_GE(closest, std::atof(radius)) << args.front() << " seed " << seed;
                    // With a radius the fine chain keeps to whole-number sites.
                    for (std::size_t k = 0; k < written.xs.size(); ++k) {
                        ASSERT_EQ(written.xs[k], std::round(written.xs[k]));
                        ASSERT_EQ(written.ys[k], std::round(written.ys[k]));
                        ASSERT_EQ(written.zs[k], std::round(written.zs[k]));
                    }
                }
            }
            if (std::string(radius) == "0") {
                EXPECT_LT(closest_without, 1.0) << "the inputs do not crowd";
            }
        }
}
