#include "chromlat/targets/contact_decay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "chromlat/scoring/contact_decay_fit.h"

// P(s) of a map and of a model: the mean over the pairs of unmasked bins s apart, by quarter octaves.
namespace {

std::vector<double> brute_force_means(const Contact_matrix& map, const Bin_mask& masked) {
    std::vector<double> sums(map.size, 0.0), pairs(map.size, 0.0);
    for (std::size_t i = 0; i < map.size; ++i)
        for (std::size_t j = i + 1; j < map.size; ++j)
            if (!masked[i] && !masked[j]) sums[j - i] += map.at(i, j), pairs[j - i] += 1;
    std::vector<double> means(map.size, 0.0);
    for (std::size_t s = 1; s < map.size; ++s) means[s] = pairs[s] > 0 ? sums[s] / pairs[s] : NAN;
    return means;
}

}  // namespace

TEST(ContactDecay, MeansOverThePairsOfUnmaskedBins) {
    // Few masked bins and most bins masked count their pairs two ways; both must agree with a count.
    const std::size_t n = 40;
    std::mt19937 random(4);
    Contact_matrix map = make_contact_matrix(n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            map.at(i, j) = map.at(j, i) = std::uniform_real_distribution<>(0, 9)(random);
    for (const double masked_share : {0.0, 0.1, 0.6, 0.97}) {
        Bin_mask masked(n, false);
        for (std::size_t i = 0; i < n; ++i)
            masked[i] = std::uniform_real_distribution<>(0, 1)(random) < masked_share;
        const std::vector<double> means = decay_means(decay_sums_of(map, masked), masked);
        const std::vector<double> expected = brute_force_means(map, masked);
        ASSERT_EQ(means.size(), n);
        EXPECT_EQ(means[0], 0.0);
        for (std::size_t s = 1; s < n; ++s) {
            if (std::isnan(expected[s])) {
                EXPECT_TRUE(std::isnan(means[s])) << masked_share << " " << s;
            } else {
                EXPECT_NEAR(means[s], expected[s], 1e-12 * expected[s]) << masked_share << " " << s;
            }
        }
    }
}

TEST(ContactDecay, GroupsCoverEverySeparationAndTheCurvesMeetAtOne) {
    // A straight chain one lattice unit a bead: the model's proxy is s^-alpha, so its slope is -alpha;
    // data falling as s^-1 has slope -1.
    for (const std::size_t n : {2u, 3u, 50u, 1000u}) {
        Double_list chain;
        for (std::size_t k = 0; k < n; ++k) chain.append_node(static_cast<double>(k), 0, 0);
        std::vector<double> data(n, 0.0);
        for (std::size_t s = 1; s < n; ++s) data[s] = 7.0 / static_cast<double>(s);
        const Contact_decay decay = contact_decay_of(chain, Chain_genome{}, data, 2.0);
        ASSERT_FALSE(decay.points.empty()) << n;
        EXPECT_EQ(decay.points.front().from, 1u);
        EXPECT_EQ(decay.points.back().to, n - 1);
        for (std::size_t k = 1; k < decay.points.size(); ++k)
            EXPECT_EQ(decay.points[k].from, decay.points[k - 1].to + 1);
        EXPECT_EQ(decay.points.front().data, 1.0);
        EXPECT_EQ(decay.points.front().model, 1.0);
        if (n >= 50) {
            EXPECT_NEAR(decay.data_slope, -1.0, 0.03) << n;
            EXPECT_NEAR(decay.model_slope, -2.0, 0.06) << n;
        }
    }
}
