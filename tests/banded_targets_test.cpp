#include "targets/banded_targets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "model/target_block.h"
#include "targets/contact_targets.h"

namespace {

// Sparse contacts of a chain: counts falling off with the separation, some bins without weight,
// weights about 1. The counts are made distinct: between partners of equal count and equal
// separation on either side the dense path's choice is its sort's, not a rule.
Contact_matrix random_contacts(std::size_t bins, std::uint32_t seed, bool weighted) {
    std::mt19937 generator(seed);
    Contact_matrix contacts = make_contact_matrix(bins);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (std::size_t i = 0; i < bins; ++i)
        for (std::size_t j = i; j < bins; ++j) {
            const double expected = 40.0 / std::pow(1.0 + static_cast<double>(j - i), 1.2);
            std::poisson_distribution<int> draw(expected);
            const int count = draw(generator);
            contacts.at(i, j) = contacts.at(j, i) = count > 0 ? count + unit(generator) : 0.0;
        }
    contacts.bins.resize(bins);
    for (std::size_t i = 0; i < bins; ++i)
        contacts.bins[i] =
            Genome_bin{"chr1", static_cast<std::int64_t>(i) * 1000, static_cast<std::int64_t>(i + 1) * 1000};
    if (weighted) {
        contacts.weights.resize(bins);
        for (double& weight : contacts.weights) weight = unit(generator) < 0.05 ? NAN : 0.5 + unit(generator);
    }
    return contacts;
}

// The band path fed the upper triangle as a cooler holds it, pixel by pixel.
Contact_targets band_targets_of(const Contact_matrix& contacts, std::size_t width,
                                const Target_settings& settings) {
    Contact_matrix bins;
    bins.size = contacts.size;
    bins.bins = contacts.bins;
    bins.weights = contacts.weights;
    Band_contacts gathered = start_band_contacts(bins, width, settings);
    for (std::size_t i = 0; i < contacts.size; ++i)
        for (std::size_t j = i; j < contacts.size; ++j)
            if (contacts.at(i, j) > 0.0) add_pixel(gathered, i, j, contacts.at(i, j));
    return finish_band_targets(std::move(gathered), "band.cool", settings);
}

}  // namespace

// The band holds, pair for pair, the fine targets the dense path gives, and the coarse targets are
// the dense path's (up to the rounding of sums taken in another order), for weighted and raw
// contacts and any number of threads.
TEST(BandedTargets, BandAndCoarseTargetsAreThoseOfTheDensePath) {
    for (const bool weighted : {true, false}) {
        for (const int threads : {1, 3}) {
            SCOPED_TRACE(testing::Message() << "weighted " << weighted << ", threads " << threads);
            const Contact_matrix contacts = random_contacts(137, 5 + threads, weighted);
            Target_settings settings;
            settings.two_stage = true;
            settings.threads = threads;
            const std::size_t width = 12;
            const Contact_targets band = band_targets_of(contacts, width, settings);
            const Contact_targets dense = make_contact_targets(contacts, "dense.cool", settings);
            EXPECT_EQ(band.masked_bins, dense.masked_bins);
            EXPECT_DOUBLE_EQ(band.zero_pair_fraction, dense.zero_pair_fraction);
            EXPECT_EQ(band.bins, dense.bins);
            EXPECT_EQ(band.coarse_bins, dense.coarse_bins);
            ASSERT_EQ(band.coarse_targets.size(), dense.coarse_targets.size());
            for (std::size_t a = 0; a < dense.coarse_targets.size(); ++a)
                for (std::size_t b = 0; b < dense.coarse_targets.size(); ++b)
                    EXPECT_NEAR(band.coarse_targets[a][b], dense.coarse_targets[a][b],
                                1e-9 * dense.coarse_targets[a][b]);
            const Target_block block(band.fine_band);
            EXPECT_EQ(block.band_width(), width);
            for (std::size_t i = 0; i < contacts.size; ++i)
                for (std::size_t j = 0; j < contacts.size; ++j) {
                    const bool held = (i > j ? i - j : j - i) <= width;
                    EXPECT_EQ(block.at(i, j), held ? dense.targets[i][j] : 0.0) << i << " " << j;
                    if (held) EXPECT_EQ(block.row(i)[j], dense.targets[i][j]);
                }
        }
    }
}

// A band is read like any block within its width; the upper triangle through operator[] ends at
// the width, and to_matrix gives zeros beyond it.
TEST(BandedTargets, BlockOfABandReadsTheBandOnly) {
    Target_block::Band band{5, 2, {1, 2, 3, 4, 5, 6, 7, 0}};  // (i, i + 1), (i, i + 2) for i = 0 .. 3
    const Target_block block(band);
    EXPECT_EQ(block.rows(), 5u);
    EXPECT_EQ(block.columns(), 5u);
    EXPECT_EQ(block[0].size(), 3u);
    EXPECT_EQ(block[4].size(), 5u);
    const DistanceMatrix expected{
        {0, 1, 2, 0, 0}, {1, 0, 3, 4, 0}, {2, 3, 0, 5, 6}, {0, 4, 5, 0, 7}, {0, 0, 6, 7, 0}};
    EXPECT_EQ(block.to_matrix(), expected);
    EXPECT_TRUE(holds_matrix(block, expected));
    EXPECT_EQ(block.row(3)[4], 7.0);
    EXPECT_EQ(block.row(4)[2], 6.0);
}
