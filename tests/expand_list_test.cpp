/*
 * Checks how a coarse chain grows into a fine one: coarse beads are scaled into anchors, and the
 * gaps between them are filled with randomly drawn lattice points or, where no draw fits, with
 * points on the straight line to the next anchor. Most tests build a seeded simulation, run the
 * expansion with its output captured, then compare the fine chain, the printed lines and the count
 * of random numbers used. Comparisons of coordinates are exact, so a change in the order of draws
 * or of arithmetic shows up. The last tests cover the warning about uneven expansion and compare
 * the spacing index with a plain scan.
 */
#include "chromlat/expansion/expand_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "chromlat/expansion/expansion_geometry.h"
#include "chromlat/model/simulation.h"
#include "support/capture.h"
#include "support/test_simulation.h"

namespace {

// Equality is exact on the doubles, with no tolerance. The defaulted ordering goes by x, then y,
// then z, and is what lets std::set<point> collect distinct beads.
struct point {
    double x, y, z;
    bool operator==(const point&) const = default;
    auto operator<=>(const point&) const = default;
};

const std::string not_expanded =
    "segments cannot be expanded using the preferred approach due to no enough space for newly-added "
    "high-resolution beads.";
const std::string advice =
    " Usually this is OK; and you do not need to anything. But if you want, you can slightly increase the "
    "expansion index by -e parameter. The current expansion index is ";

// The line printed when a bead's draws run out. A bead that had no candidate to draw from counts
// as a fallback too but prints no such line, so these lines can be fewer than the fallbacks.
std::string give_up_line(int fallbacks, int fine_beads) {
    return std::to_string(fallbacks) + " out of " + std::to_string(fine_beads) + not_expanded + "\n";
}

// The closing line of every expansion, printed even with no fallbacks. The index is passed as text
// because the tests compare the printed form, such as "0.05", and not the number.
std::string summary_line(int fallbacks, int fine_beads, const std::string& index_text) {
    return std::to_string(fallbacks) + " out of " + std::to_string(fine_beads) + not_expanded + advice +
           index_text + ".\n";
}

// The coarse beads are appended in order and the bead count is taken from them. Seeding comes
// last, so the generator is at the start of its sequence when expand_list begins; draws_taken
// relies on that.
Simulation simulation_with(const std::vector<point>& coarse, int fine_beads, double expansion_index,
                           std::uint32_t seed) {
    int n = static_cast<int>(coarse.size());
    Simulation sim = make_test_simulation({.bead_count = n,
                                           .move_bond_limit = 3.2,
                                           .fine_bead_count = fine_beads,
                                           .expansion_index = expansion_index});
    for (const point& p : coarse) sim.chain.append_node(p.x, p.y, p.z);
    sim.seed_generator(seed);
    return sim;
}

// Positions here start at 1, while the vector from beads_of starts at 0: fine_bead(sim, 11) is
// beads_of(sim.fine_chain)[10].
point fine_bead(const Simulation& sim, int position) {
    return {sim.fine_chain.get_x_value(position), sim.fine_chain.get_y_value(position),
            sim.fine_chain.get_z_value(position)};
}

std::vector<point> beads_of(const Double_list& list) {
    std::vector<point> beads;
    for (int k = 0; k < list.count; ++k) beads.push_back({list.xs[k], list.ys[k], list.zs[k]});
    return beads;
}

double distance(const point& a, const point& b) {
    double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// How many numbers expand_list took from the generator, found by replaying the seed.
int draws_taken(Simulation& sim, std::uint32_t seed) {
    std::mt19937 replay(seed);
    // This takes one number itself. If the expansion took none, it equals the first replayed
    // number and the result is 0. A second call on the same simulation would count one more.
    std::uint32_t next = sim.draw();
    for (int taken = 0; taken < 100000; ++taken) {
        if (replay() == next) return taken;
    }
    // Reached when the number is not among the first 100000, for example because the seed given is
    // not the one the simulation started from. No expected count is negative, so the comparison
    // fails.
    return -1;
}

// With a scale of 0.5 the coarse beads are twice their anchors.
const double half_scale_index = 0.05;

}  // namespace

// The scale comes from the simulation's index, 0.18, and not from the argument 0.1. In doubles the
// factor is 1.7999999999999998: five times it rounds to exactly 9.0, but one times it stays just
// below 1.8, which the last check pins.
TEST(ExpandList, AnchorsAreCoarseBeadsScaledByTenTimesTheIndex) {
    Simulation sim = simulation_with({{5, 0, 10}, {1, 0, 0}}, 8, 0.18, 1);
    capture_stdout([&] { sim.expand_list(0.1, std::cout); });
    EXPECT_EQ(fine_bead(sim, 1), (point{9.0, 0.0, 18.0}));
    EXPECT_EQ(fine_bead(sim, 8), (point{1.7999999999999998, 0.0, 0.0}));
    EXPECT_NE(fine_bead(sim, 8).x, 1.8);
}

TEST(ExpandList, LayoutOfAnchorsAndSegments) {
    struct Case {
        int coarse_beads;
        int fine_beads;
        int expected_count;
        std::vector<int> anchor_positions;  // positions of anchors 1 .. N
    };
    // With two or more coarse beads, anchor i before the last sits at 10(i - 1) + 1, and the last
    // anchor ends the chain at M or at 10N - 18, whichever is larger. For N = 4 and M = 5 this
    // gives 1, 11, 21 and 10 * 4 - 18 = 22.
    const std::vector<Case> cases = {
        {2, 8, 8, {1, 8}},         // the only segment is the last one: M - 2 new beads
        {3, 12, 12, {1, 11, 12}},  // M = 10N - 18: the last segment is its anchor alone
        {3, 30, 30, {1, 11, 30}},  // M = 10N: the last segment holds 19 beads
        {4, 40, 40, {1, 11, 21, 40}},
        {1, 5, 1, {1}},            // one coarse bead: anchor 1 alone
        {3, 11, 12, {1, 11, 12}},  // M below 10N - 18: the chain outgrows M
        {4, 5, 22, {1, 11, 21, 22}},
    };
    for (const Case& c : cases) {
        std::vector<point> coarse;
        for (int i = 0; i < c.coarse_beads; ++i) coarse.push_back({5.0 * i, 3.0 * i, 2.0 + i});
        Simulation sim = simulation_with(coarse, c.fine_beads, 0.18, 11);
        std::string out = capture_stdout([&] { sim.expand_list(0.05, std::cout); });
        SCOPED_TRACE("N = " + std::to_string(c.coarse_beads) + ", M = " + std::to_string(c.fine_beads));
        ASSERT_EQ(sim.fine_chain.count, c.expected_count);
        for (int i = 0; i < c.coarse_beads; ++i) {
            point scaled{coarse[i].x * 1.7999999999999998, coarse[i].y * 1.7999999999999998,
                         coarse[i].z * 1.7999999999999998};
            EXPECT_EQ(fine_bead(sim, c.anchor_positions[i]), scaled);
        }
        EXPECT_EQ(beads_of(sim.chain).size(), coarse.size());
        // Give-up lines may come first, and how many depends on the draws, so the test looks just
        // for the end of the summary.
        EXPECT_NE(out.find(advice + "0.18.\n"), std::string::npos);
    }
}

TEST(ExpandList, NoCoarseBeadsGivesAnEmptyChainAndTheSummary) {
    Simulation sim = simulation_with({}, 0, 0.18, 1);
    std::string out = capture_stdout([&] { sim.expand_list(0.1, std::cout); });
    EXPECT_EQ(sim.fine_chain.count, 0);
    EXPECT_EQ(out, summary_line(0, 0, "0.18"));
}

TEST(ExpandList, StartsFromAnEmptyFineChainAndLeavesTheCoarseChain) {
    std::vector<point> coarse = {{0, 0, 0}, {2, 1, 0}, {3, 2, 1}};
    Simulation sim = simulation_with(coarse, 12, 0.18, 3);
    // Leftover beads that the expansion has to discard. If they stayed, the chain would hold 17
    // beads instead of 12 and would not start at the first anchor.
    for (int k = 0; k < 5; ++k) sim.fine_chain.append_node(-7, -7, -7);
    capture_stdout([&] { sim.expand_list(0.1, std::cout); });
    EXPECT_EQ(sim.fine_chain.count, 12);
    EXPECT_EQ(fine_bead(sim, 1), (point{0, 0, 0}));
    EXPECT_EQ(beads_of(sim.chain), coarse);
}

// No lattice point is closer to the target than an anchor already on it, so the candidate list is
// empty and nothing is drawn. Each fallback step is zero long, which leaves all 8 new beads on the
// anchor. The output is the summary alone, as no draws ran out.
TEST(ExpandList, IdenticalConsecutiveAnchorsGiveOnlyFallbackBeads) {
    Simulation sim = simulation_with({{2, 2, 2}, {2, 2, 2}}, 10, 0.18, 5);
    std::string out = capture_stdout([&] { sim.expand_list(0.1, std::cout); });
    ASSERT_EQ(sim.fine_chain.count, 10);
    point anchor{2 * 1.7999999999999998, 2 * 1.7999999999999998, 2 * 1.7999999999999998};
    for (int position = 1; position <= 10; ++position) EXPECT_EQ(fine_bead(sim, position), anchor);
    EXPECT_EQ(out, summary_line(8, 10, "0.18"));
    EXPECT_EQ(draws_taken(sim, 5), 0);
}

TEST(ExpandList, EmptyBoxesSpaceTheFallbackBeadsEvenly) {
    // Far on the negative side the box holds no lattice point, so no draw is made.
    Simulation sim = simulation_with({{-20, 0, 0}, {-10, 0, 0}}, 6, half_scale_index, 5);
    std::string out = capture_stdout([&] { sim.expand_list(0.1, std::cout); });
    // Each fallback covers an equal share of what remains: from -10 with 5 steps to go it moves 5
    // / 5 = 1 to -9, then 4 / 4 = 1 to -8, and so on to the anchor at -5.
    std::vector<point> expected = {{-10, 0, 0}, {-9, 0, 0}, {-8, 0, 0}, {-7, 0, 0}, {-6, 0, 0}, {-5, 0, 0}};
    EXPECT_EQ(beads_of(sim.fine_chain), expected);
    EXPECT_EQ(out, summary_line(4, 6, "0.05"));
    EXPECT_EQ(draws_taken(sim, 5), 0);
}

// Three fine beads leave one to place between two anchors, so its fallback is their midpoint.
// Every candidate fails the spacing rules, which forces the full number of attempts.
TEST(ExpandList, GivesUpAfterTenAttemptsPerCandidate) {
    struct Case {
        point coarse_start;  // anchors are half of these
        point coarse_target;
        int candidates;  // box points strictly closer to the target than the anchor is
        point fallback;
    };
    // In the second case the target is (1, 1, 1), at distance sqrt(3) from the origin. Of the 27
    // points with coordinates 0 to 2, the 8 corners are just as far and drop out, leaving 19. In
    // the third, y and z run from 0 to 4, and of those 25 points (3, 4), (4, 3) and (4, 4) are not
    // closer than 4.5, leaving 22.
    const std::vector<Case> cases = {
        // From the origin every candidate lies within 2.0 of the target.
        {{0, 0, 0}, {0, 0, 2}, 1, {0, 0, 0.5}},
        {{0, 0, 0}, {2, 2, 2}, 19, {0.5, 0.5, 0.5}},
        // The box of an anchor at x = -4.5 ends at (-4.5 + sqrt(10)) + 1 = -0.34, which turns
        // into 0: the x = 0 plane enters the list, though too far away for a bond.
        {{-9, 0, 0}, {0, 0, 0}, 22, {-2.25, 0, 0}},
    };
    for (const Case& c : cases) {
        Simulation sim = simulation_with({c.coarse_start, c.coarse_target}, 3, half_scale_index, 9);
        std::string out = capture_stdout([&] { sim.expand_list(0.1, std::cout); });
        SCOPED_TRACE(c.candidates);
        ASSERT_EQ(sim.fine_chain.count, 3);
        EXPECT_EQ(fine_bead(sim, 2), c.fallback);
        EXPECT_EQ(out, give_up_line(1, 3) + summary_line(1, 3, "0.05"));
        // Each attempt takes one number, even when there is a single candidate to pick: 10, 190
        // and 220 numbers for the three cases.
        EXPECT_EQ(draws_taken(sim, 9), 10 * c.candidates);
    }
}

TEST(ExpandList, DistanceBoundaries) {
    struct Case {
        const char* what;
        point coarse_start;  // anchors are half of these
        point coarse_target;
        std::set<point> placed;  // every bead that some seed places
    };
    // The coordinates are halved before the rules apply. In the first case the anchors are (0, 0,
    // 0) and (0, 1, 2), so (2, 1, 2) lies exactly 2.0 from the target and 3.0 from the previous
    // bead, within the sqrt(10) limit.
    const std::vector<Case> cases = {
        {"exactly 2.0 from the target anchor passes", {0, 0, 0}, {0, 2, 4}, {{2, 1, 2}}},
        {"exactly sqrt(10) from the previous bead passes", {0, 0, 4}, {2, 3, 1}, {{1, 3, 2}}},
        {"exactly 2.0 from the previous bead passes",
         {4, 4, 4},
         {1, 1, 1},
         {{0, 2, 2}, {2, 0, 2}, {2, 2, 0}}},
        // (2, 2, 1) would pass every other test.
        {"exactly 2 sqrt(2) from the previous bead is rejected", {0, 0, 2}, {0, 5, 1}, {{2, 2, 0}}},
        // (2, 0, 1) and (0, 2, 1) would pass every other test.
        {"exactly 2 sqrt(2) from the target anchor is rejected",
         {0, 0, 0},
         {0, 0, 6},
         {{1, 2, 2}, {2, 1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::set<point> seen;
        for (std::uint32_t seed = 0; seed < 50; ++seed) {
            Simulation sim = simulation_with({c.coarse_start, c.coarse_target}, 3, half_scale_index, seed);
            std::string out = capture_stdout([&] { sim.expand_list(0.1, std::cout); });
            // No fallback may occur, so every bead collected below is one that passed the rules.
            ASSERT_EQ(out, summary_line(0, 3, "0.05"));
            seen.insert(fine_bead(sim, 2));
        }
        // Equality of the sets checks both directions: each boundary point that is allowed turns
        // up for some seed, and a rejected one turns up for none of the 50.
        EXPECT_EQ(seen, c.placed);
    }
}

// Pins the exact sequence for one seed, including how draws map to candidates. Beads 9 and 10 are
// the two fallbacks: from bead 8 at x = 3 with 3 steps left to 3.6, x moves 0.2 to about 3.2, then
// to about 3.4.
TEST(ExpandList, FixedSeedResult) {
    Simulation sim = simulation_with({{0, 0, 0}, {2, 1, 0}, {3, 2, 1}}, 13, 0.18, 2);
    std::string out = capture_stdout([&] { sim.expand_list(0.1, std::cout); });
    std::vector<point> expected = {
        {0, 0, 0},
        {3, 0, 1},
        {2, 1, 3},
        {4, 2, 2},
        {3, 4, 0},
        {1, 3, 0},
        {2, 3, 2},
        {3, 5, 2},
        {3.1999999999999997, 3.9333333333333336, 1.3333333333333335},
        {3.3999999999999995, 2.8666666666666667, 0.66666666666666674},
        {3.5999999999999996, 1.7999999999999998, 0},
        {6, 1, 1},
        {5.3999999999999995, 3.5999999999999996, 1.7999999999999998},
    };
    EXPECT_EQ(beads_of(sim.fine_chain), expected);
    EXPECT_EQ(out, give_up_line(1, 13) + give_up_line(2, 13) + summary_line(2, 13, "0.18"));
}

namespace {

// The excluded value is 2 sqrt(2) as a double. Lattice points offset by (2, 2, 0) give sqrt(8),
// which is that same double, so the exact comparison catches them.
bool legal_spacing(double d) { return d >= 2.0 && d != 2.8284271247461903; }

// Negative whole numbers are refused as well, because the candidate boxes start at 0.
bool is_lattice_point(const point& p) {
    return p.x >= 0 && p.y >= 0 && p.z >= 0 && p.x == std::floor(p.x) && p.y == std::floor(p.y) &&
           p.z == std::floor(p.z);
}

// Checks every new bead of a chain with M >= 10N - 18: either a legal placement or the fallback
// point of its segment. Gives the fewest and the most fallback beads the chain can hold.
std::pair<int, int> check_new_beads(const std::vector<point>& fine, const std::vector<point>& anchors,
                                    int fine_beads) {
    int n = static_cast<int>(anchors.size());
    int certain = 0, possible = 0;
    for (int segment = 1; segment < n; ++segment) {
        // Steps from this segment's anchor to the next, one more than its new beads. With 6
        // anchors and M = 42 the last segment has 42 - 40 - 1 = 1 step and no new bead; with M =
        // 67 it has 26 steps and 25 new beads.
        int length = segment == n - 1 ? fine_beads - 10 * (n - 2) - 1 : 10;
        const point& target = anchors[segment];
        for (int k = 1; k < length; ++k) {
            int index = 10 * (segment - 1) + k;  // 0-based
            const point& q = fine[index];
            const point& p = fine[index - 1];
            bool legal =
                is_lattice_point(q) && legal_spacing(distance(q, p)) && distance(q, p) <= 3.1622776601683795;
            // Anchors of later segments count too, although their beads come after this one in the
            // chain.
            for (const point& a : anchors) legal = legal && legal_spacing(distance(q, a));
            for (int earlier = 0; earlier + 1 < index; ++earlier)
                legal = legal && legal_spacing(distance(q, fine[earlier]));
            // Steps left from the previous bead to the target: the first new bead of a ten-step
            // segment goes a tenth of the way, the ninth goes half.
            double steps = length - k + 1;
            point fallback{(target.x - p.x) / steps + p.x, (target.y - p.y) / steps + p.y,
                           (target.z - p.z) / steps + p.z};
            EXPECT_TRUE(legal || q == fallback) << "bead " << index + 1;
            // A bead that breaks a rule must be a fallback. One that keeps the rules and also sits
            // on the fallback point could be either, so it raises just the upper bound.
            if (!legal) ++certain;
            if (q == fallback) ++possible;
        }
    }
    return {certain, possible};
}

// The newline that getline strips is put back, so that each line can be compared whole with
// give_up_line or summary_line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    return lines;
}

// std::stoi stops at the first character that is not a digit, so "2 out of 13" gives 2. It throws
// if a line does not begin with a number.
int leading_number(const std::string& line) { return std::stoi(line); }

}  // namespace

TEST(ExpandList, InvariantsHoldForEverySeed) {
    const std::vector<point> coarse = {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {4, 3, 1}, {4, 1, 3}, {2, 2, 4}};
    const int n = static_cast<int>(coarse.size());
    std::vector<point> anchors;
    for (const point& c : coarse) {
        anchors.push_back({c.x * 1.7999999999999998, c.y * 1.7999999999999998, c.z * 1.7999999999999998});
    }
    // For 6 coarse beads these are 42, 51, 60 and 67. 42 is the smallest size at which the chain
    // does not outgrow M, and check_new_beads needs at least that.
    for (int fine_beads : {10 * n - 18, 10 * n - 9, 10 * n, 10 * n + 7}) {
        for (std::uint32_t seed = 0; seed < 60; ++seed) {
            SCOPED_TRACE("M = " + std::to_string(fine_beads) + ", seed " + std::to_string(seed));
            Simulation sim = simulation_with(coarse, fine_beads, 0.18, seed);
            std::string out = capture_stdout([&] { sim.expand_list(0.1, std::cout); });
            std::vector<point> fine = beads_of(sim.fine_chain);
            ASSERT_EQ(static_cast<int>(fine.size()), fine_beads);
            for (int i = 0; i + 1 < n; ++i) EXPECT_EQ(fine[10 * i], anchors[i]);
            EXPECT_EQ(fine.back(), anchors.back());
            EXPECT_EQ(beads_of(sim.chain), coarse);

            auto [certain, possible] = check_new_beads(fine, anchors, fine_beads);
            std::vector<std::string> lines = lines_of(out);
            ASSERT_FALSE(lines.empty());
            int reported = leading_number(lines.back());
            EXPECT_EQ(lines.back(), summary_line(reported, fine_beads, "0.18"));
            EXPECT_GE(reported, certain);
            EXPECT_LE(reported, possible);
            int previous = 0;
            for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
                int fallbacks = leading_number(lines[k]);
                EXPECT_EQ(lines[k], give_up_line(fallbacks, fine_beads));
                // The count must rise from one give-up line to the next but may skip values, since
                // fallbacks without candidates print nothing.
                EXPECT_GT(fallbacks, previous);
                EXPECT_LE(fallbacks, reported);
                previous = fallbacks;
            }
        }
    }
}

// Far more high-resolution beads than ten per coarse segment all go to the last segment;
// the run says so before it starts, and an even expansion says nothing.
TEST(ExpandList, UnevenExpansionIsWarnedOfBeforeTheRun) {
    const std::string three_to_sixty =
        "Warning: 3 beads at 500 kb expand to 60 beads: every segment gets 10 of them but the last, which "
        "gets the 50 "
        "left over and lays most of them on a straight line; a 500 kb matrix of about 6 beads would expand "
        "evenly.";
    // The last segment gets 60 - 10 * (3 - 2) = 50 beads, and the suggested matrix size is 60 / 10
    // = 6. The same text is looked for in the program's output below.
    EXPECT_EQ(uneven_expansion_warning(3, 60), three_to_sixty);
    EXPECT_EQ(
        uneven_expansion_warning(20, 2000),
        "Warning: 20 beads at 500 kb expand to 2000 beads: every segment gets 10 of them but the last, which "
        "gets the 1820 left over and lays most of them on a straight line; a 500 kb matrix of about 200 "
        "beads "
        "would expand evenly.");
    EXPECT_EQ(uneven_expansion_warning(3, 30), "");  // the last segment takes 20: twice the others at most
    EXPECT_EQ(uneven_expansion_warning(8, 80), "");
    EXPECT_EQ(uneven_expansion_warning(3, 12), "");

    temp_dir dir;
    // Distances of a straight chain with neighbours 2 apart, written as rows of an n by n matrix.
    auto matrix = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                text += std::to_string(2 * std::abs(i - j)) + (j + 1 < n ? " " : "\n");
        return text;
    };
    write_file(dir.file("low.txt"), matrix(3));
    write_file(dir.file("high.txt"), matrix(60));
    child_outcome run = run_chromlat_binary(
        {"-i", "high.txt", "-i2", "low.txt", "-res", "0.05", "-o", "out.txt", "-seed", "2"}, dir.path, 60);
    EXPECT_EQ(run.exit_status, 0) << run.out;
    // Searching for both lines as one string also checks that the warning comes directly before
    // the seed line.
    std::size_t warned = run.out.find(three_to_sixty + "\nRandom seed: 2\n");
    EXPECT_NE(warned, std::string::npos) << run.out;
}

// The spacing index answers as a scan of every point by the rule: no closer than 2 and never
// exactly 2 sqrt 2. Points on and off the lattice, near the rule's distances and the cubes' faces,
// negative, and too far out to name a cube.
TEST(ExpandList, SpacingIndexAnswersAsAScanOfEveryPoint) {
    std::mt19937 generator(9);
    std::uniform_int_distribution<int> site(-12, 12);
    std::uniform_real_distribution<double> shift(-0.5, 0.5);
    Spacing_index index;
    std::vector<Point> points;
    auto add = [&](const Point& p) {
        index.add(p);
        points.push_back(p);
    };
    // Whole coordinates are multiples of 3 between -36 and 36; every third point is moved off the
    // lattice in z by up to 0.5.
    for (int k = 0; k < 300; ++k)
        add(Point{static_cast<double>(site(generator)) * 3, static_cast<double>(site(generator)) * 3,
                  static_cast<double>(site(generator)) * 3 + (k % 3 == 0 ? shift(generator) : 0.0)});
    add(Point{1e300, 0, 0});
    add(Point{0x1p41, 3, 3});
    const double offsets[] = {0.0, 1.0, 2.0, 2.0 - 1e-12, 2.0 + 1e-12, 2.5, 3.0, 4.0};
    int too_close = 0, tested = 0;
    for (int k = 0; k < 20000; ++k) {
        const Point& base = points[static_cast<std::size_t>(k) % points.size()];
        // The digits of k select offset, sign, y shift and z shift, 8 * 2 * 3 * 2 = 96
        // combinations. For k = 2 the query is (-2, +2, 0) from its base, at distance sqrt(8), so
        // it must be refused although it is farther than 2.
        Point q{base.x + offsets[k % 8] * ((k / 8) % 2 ? 1 : -1), base.y + ((k / 16) % 3 == 0 ? 2.0 : 0.0),
                base.z + ((k / 48) % 2 ? shift(generator) : 0.0)};
        // One unit from the far point added above, so a query this far out must still find its
        // close neighbour.
        if (k % 97 == 0) q = Point{0x1p41 + 1, 3, 3};
        bool scanned = false;
        for (const Point& p : points)
            scanned = scanned || [&] {
                const double d = std::sqrt(squared_distance(q.x, q.y, q.z, p.x, p.y, p.z));
                return d < 2.0 || d == 2.0 * std::sqrt(2.0);
            }();
        ASSERT_EQ(index.any_too_close(q), scanned) << q.x << " " << q.y << " " << q.z;
        too_close += scanned;
        ++tested;
    }
    // Between a tenth and nine tenths of the queries must be too close. Otherwise an index that
    // gave nearly the same answer every time could agree with the scan without being tested.
    EXPECT_GT(too_close, tested / 10);
    EXPECT_LT(too_close, tested * 9 / 10);
}
