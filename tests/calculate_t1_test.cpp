#include "chromlat/targets/calculate_t1.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "support/plain_smoothing.h"

namespace {

DistanceMatrix zeros(int n) { return DistanceMatrix(n, std::vector<double>(n, 0.0)); }

DistanceMatrix with_contacts(int n, const std::vector<std::pair<int, int>>& pairs) {
    DistanceMatrix matrix = zeros(n);
    for (auto [a, b] : pairs) matrix[a][b] = matrix[b][a] = 1.0;
    return matrix;
}

// Compares stored bytes, as == would call a NaN unequal to itself and 0.0 equal to -0.0. The sizes
// are compared first because memcmp reads the length of a's row from both sides.
bool same_bits(const DistanceMatrix& a, const DistanceMatrix& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size()) return false;
        if (std::memcmp(a[i].data(), b[i].data(), a[i].size() * sizeof(double)) != 0) return false;
    }
    return true;
}

DistanceMatrix random_contacts(std::mt19937& generator, int n, double density, bool symmetric) {
    std::bernoulli_distribution contact(density);
    DistanceMatrix matrix = zeros(n);
    for (int i = 0; i < n; ++i) {
        // A symmetric matrix is drawn in its upper triangle and mirrored; otherwise the two cells
        // of a pair are drawn independently. The diagonal stays 0 either way.
        for (int j = symmetric ? i + 1 : 0; j < n; ++j) {
            if (!contact(generator) || i == j) continue;
            matrix[i][j] = 1.0;
            if (symmetric) matrix[j][i] = 1.0;
        }
    }
    return matrix;
}

}  // namespace

TEST(calculate_t1, OneContactGivesTheGaussianSumOfItsTwoEntries) {
    DistanceMatrix result = calculate_t1(3, with_contacts(3, {{0, 2}}), 1.0);
    // Cell (0, 1) lies one column from the contact at (0, 2), squared distance 1, and two rows and
    // one column from its mirror at (2, 0), squared distance 4 + 1 = 5.
    double expected = std::exp(-1.0) + std::exp(-5.0);
    DistanceMatrix wanted = {{0, expected, 0}, {expected, 0, expected}, {0, expected, 0}};
    EXPECT_EQ(result, wanted);
    EXPECT_NEAR(expected, 0.3746, 1e-4);
}

TEST(calculate_t1, NoContactGivesZeros) { EXPECT_EQ(calculate_t1(4, zeros(4), 1.0), zeros(4)); }

TEST(calculate_t1, SumAboveOneIsCapped) {
    // At this width the four contact entries add nearly 1 each to cell (0, 2), so a sum near 4 is
    // cut to 1.
    DistanceMatrix result = calculate_t1(3, with_contacts(3, {{0, 1}, {1, 2}}), 100.0);
    DistanceMatrix wanted = {{0, 0, 1}, {0, 0, 0}, {1, 0, 0}};
    EXPECT_EQ(result, wanted);
}

TEST(calculate_t1, ValuesOtherThanZeroAndOneAreNeitherContactsNorSmoothed) {
    DistanceMatrix contacts = with_contacts(3, {{0, 2}});
    contacts[0][1] = contacts[1][0] = 0.5;
    DistanceMatrix result = calculate_t1(3, contacts, 1.0);
    double expected = std::exp(-1.0) + std::exp(-5.0);
    DistanceMatrix wanted = {{0, 0, 0}, {0, 0, expected}, {0, expected, 0}};
    EXPECT_EQ(result, wanted);
}

TEST(calculate_t1, ProcessesTheCountersBelowN) {
    DistanceMatrix contacts = with_contacts(4, {{0, 2}, {0, 3}});
    // A whole n stops short of the contact in row 3; a fractional one rounds up.
    EXPECT_EQ(calculate_t1(3, contacts, 1.0), calculate_t1(3, with_contacts(3, {{0, 2}}), 1.0));
    DistanceMatrix rounded_up = calculate_t1(3.5, contacts, 1.0);
    ASSERT_EQ(rounded_up.size(), 4u);
    EXPECT_TRUE(same_bits(rounded_up, plain_calculate_t1(4, contacts, 1.0)));
    // No counter from 0 up is below 0, -2 or NaN, so the result has no rows.
    for (double n : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_TRUE(calculate_t1(n, contacts, 1.0).empty()) << n;
    }
}

TEST(calculate_t1, EqualsThePlainSumBitForBit) {
    const std::vector<double> widths = {1.0,
                                        0.25,
                                        2.0,
                                        7.5,
                                        100.0,
                                        1e6,
                                        0.0,
                                        -1.0,
                                        1e-300,
                                        std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::quiet_NaN()};
    std::mt19937 generator(20240611);
    for (int trial = 0; trial < 60; ++trial) {
        std::uniform_int_distribution<int> size_of(1, trial % 3 == 0 ? 90 : 30);
        std::uniform_real_distribution<double> density_of(0.0, 0.3);
        int n = size_of(generator);
        DistanceMatrix contacts = random_contacts(generator, n, density_of(generator), trial % 4 != 3);
        double width = widths[trial % widths.size()];
        // Half less than n still covers all n rows: for n = 30 the counters 0 to 29 are below
        // 29.5.
        double processed = trial % 5 == 4 ? n - 0.5 : n;
        SCOPED_TRACE(testing::Message() << "trial " << trial << " n " << processed << " width " << width);
        EXPECT_TRUE(same_bits(calculate_t1(processed, contacts, width),
                              plain_calculate_t1(processed, contacts, width)));
    }
}
