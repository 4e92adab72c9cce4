// The interface a caller of the library relies on, through the installed headers only.
#include <chromlat.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What a call prints on standard output.
template <typename Call>
std::string printed_by(Call call) {
    std::ostringstream captured;
    // Swapping the buffer diverts whatever call writes through std::cout; printf output would not
    // be seen. The old buffer is kept so that it can be put back before captured is destroyed, or
    // std::cout would go on pointing at a dead buffer.
    std::streambuf* console = std::cout.rdbuf(captured.rdbuf());
    call();
    std::cout.rdbuf(console);
    return captured.str();
}

// The diagonal is zero because a bead has no distance to itself; n = 0 gives an empty matrix.
DistanceMatrix uniform(int n, double target) {
    DistanceMatrix matrix(n, std::vector<double>(n, target));
    for (int i = 0; i < n; ++i) matrix[i][i] = 0.0;
    return matrix;
}

// The Simulation as the program builds it: lattice edge 5 N, placement distances 2 and sqrt(10).
Simulation simulation_of(const DistanceMatrix& coarse, const DistanceMatrix& fine) {
    // The bead counts come from the matrices themselves, so an empty fine matrix gives a fine
    // count of 0. Four coarse beads give a lattice edge of 20.
    const int n = static_cast<int>(coarse.size());
    return Simulation(5 * n, n, 2.0, std::sqrt(10.0), coarse, 1.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8.0,
                      static_cast<int>(fine.size()), fine, 1.0);
}

// The fixed seed makes the placement repeatable. It is set once, before the loop: seeding again
// before each try could repeat the same failed placement without end.
void place_chain(Simulation& simulation) {
    simulation.seed_generator(11);
    while (!simulation.rand_initialize()) {
    }
}

// Beads are counted from 1 here, as the callers' loops from 1 to n show, while the target matrices
// are indexed from 0.
double distance(const Double_list& chain, int a, int b) {
    const double dx = chain.get_x_value(a) - chain.get_x_value(b);
    const double dy = chain.get_y_value(a) - chain.get_y_value(b);
    const double dz = chain.get_z_value(a) - chain.get_z_value(b);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the newline and yields no extra empty line after the last one, so "a\nb\n"
    // gives two entries and the size is the number of lines.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string scratch_path(const char* name) { return std::string(::testing::TempDir()) + name; }

}  // namespace

TEST(InstalledLibrary, TargetMatricesReadAsTheMatricesGiven) {
    DistanceMatrix coarse = uniform(4, 3.0);
    // One pair, set symmetrically, stands out from the uniform 3.0, so the read of [1][2] below
    // shows that entries keep their positions.
    coarse[1][2] = coarse[2][1] = 5.5;
    const Simulation simulation = simulation_of(coarse, DistanceMatrix());
    EXPECT_TRUE(simulation.target_distances == coarse);
    EXPECT_EQ(simulation.target_distances.size(), 4u);
    EXPECT_EQ(simulation.target_distances[1].size(), 4u);
    EXPECT_EQ(simulation.target_distances[1][2], 5.5);
    EXPECT_EQ(simulation.fine_target_distances.size(), 0u);
    EXPECT_TRUE(simulation.fine_target_distances == DistanceMatrix());
    DistanceMatrix changed = coarse;
    changed[0][3] = 4.0;
    EXPECT_FALSE(simulation.target_distances == changed);
    // A copy of the simulation holds its own matrices.
    Simulation copy = simulation;
    copy.target_distances[1][2] = 9.0;
    EXPECT_EQ(simulation.target_distances[1][2], 5.5);
    EXPECT_TRUE(copy.target_distances != coarse);
}

TEST(InstalledLibrary, InitialChainCostsAndMoves) {
    const int n = 6;
    Simulation simulation = simulation_of(uniform(n, 3.0), DistanceMatrix());
    EXPECT_EQ(printed_by([&] { place_chain(simulation); }), "");
    ASSERT_EQ(simulation.chain.count, n);
    // The bond limit is the sqrt(10) given to the constructor; 1e-12 leaves room for rounding in
    // the square root.
    for (int b = 1; b < n; ++b) EXPECT_LE(distance(simulation.chain, b, b + 1), std::sqrt(10.0) + 1e-12);

    double all_pairs = 0.0;
    double bead_two = 0.0;
    for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) {
            // The term is the error relative to the target: a pair at distance 2 with target 3
            // adds (-1/3)^2, about 0.111, and a pair at distance 3 adds nothing.
            const double term = (distance(simulation.chain, i, j) - 3.0) / 3.0;
            all_pairs += term * term;
            // The loops visit a pair once, with i < j, so bead 2 may be either index; with 6 beads
            // it is in 5 of the 15 pairs.
            if (i == 2 || j == 2) bead_two += term * term;
        }
    EXPECT_NEAR(simulation.calculate_cost2(), all_pairs, 1e-12);
    const double cost1 = simulation.calculate_cost1(2, 1.0, simulation.target_distances, n);
    EXPECT_NEAR(cost1, 1e-4 * bead_two, 1e-15);  // the one-bead cost is scaled by 1e-4
    // A separate matrix with equal entries must give exactly the same cost, so the result depends
    // on the values passed and not on which object holds them.
    EXPECT_EQ(simulation.calculate_cost1(2, 1.0, uniform(n, 3.0), n), cost1);

    const CandidateList candidates = simulation.around_pos(1, 2, n, 8.0);
    EXPECT_FALSE(candidates.empty());
    for (const node& site : candidates) {
        // Equality with its own floor means that the site's x is a whole number, that is, on the
        // lattice.
        EXPECT_EQ(site.x, std::floor(site.x));
        EXPECT_LE(std::abs(site.x - simulation.chain.get_x_value(2)), 1.0);
    }
}

TEST(InstalledLibrary, ExpansionBuildsTheFineChain) {
    // Ten fine beads for each coarse one.
    const int n = 3, m = 30;
    Simulation simulation = simulation_of(uniform(n, 3.0), uniform(m, 3.0));
    place_chain(simulation);
    const std::string printed = printed_by([&] { simulation.expand_list(0.05); });
    // rfind with position 0 matches at the start alone, so this is a prefix test; the full text is
    // shown on failure.
    EXPECT_EQ(printed.rfind("0 out of 30segments cannot be expanded", 0), 0u) << printed;
    EXPECT_EQ(simulation.fine_chain.count, m);
}

TEST(InstalledLibrary, WritersGiveOneLinePerBead) {
    Simulation simulation = simulation_of(uniform(5, 3.0), DistanceMatrix());
    place_chain(simulation);
    const std::string path = scratch_path("caller_coordinates.txt");
    EXPECT_EQ(printed_by([&] { EXPECT_TRUE(simulation.print_list_to_file(path.c_str())); }), "");
    std::ifstream written(path);
    std::stringstream text;
    text << written.rdbuf();
    EXPECT_EQ(lines_of(text.str()).size(), 5u);
    std::remove(path.c_str());

    const std::vector<std::string> records = lines_of(printed_by([&] { simulation.print_pdb_format(); }));
    ASSERT_EQ(records.size(), 5u);
    for (const std::string& record : records) EXPECT_EQ(record.rfind("ATOM", 0), 0u) << record;
}

TEST(InstalledLibrary, ContactsBinnedAndSmoothed) {
    const std::string path = scratch_path("caller_contacts.txt");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before read_correlation opens it. In bins of 100, the first line joins bins 0 and 1,
    // the second bins 0 and 2.
    std::ofstream(path) << "0 150\n99 250\n";
    const DistanceMatrix contacts = read_correlation(0.0001, path);
    std::remove(path.c_str());
    ASSERT_EQ(contacts.size(), 3u);
    EXPECT_EQ(contacts[0][1], 1.0);
    // The file gives this contact as 0 to 2; reading it from the other side shows that the matrix
    // is filled symmetrically.
    EXPECT_EQ(contacts[2][0], 1.0);
    EXPECT_EQ(contacts[1][2], 0.0);

    const DistanceMatrix smoothed = calculate_t1(3, contacts, 2.0);
    ASSERT_EQ(smoothed.size(), 3u);
    EXPECT_EQ(smoothed[0][1], 0.0);  // a contact is no pair to smooth
    // Bins 1 and 2 have no contact with each other, but both have one with bin 0, and smoothing
    // gives such a pair a value above 0.
    EXPECT_GT(smoothed[1][2], 0.0);
    EXPECT_LE(smoothed[1][2], 1.0);
    EXPECT_EQ(smoothed[1][2], smoothed[2][1]);
}
