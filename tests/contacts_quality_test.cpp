/*
 * Builds a random polymer whose fold is known, draws sparse contact counts from its distances,
 * runs the chromlat program on the contact file and scores each model by the rank correlation of
 * its pair distances with the true ones. One seeded generator serves the walk first and the counts
 * after it, so a change to the walk's draws changes the contacts too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/capture.h"
#include "support/rank_correlation.h"

// The whole -contacts flow on sparse Poisson contacts of a known polymer: the model must follow
// the true fold, which neither raw conversion nor the measured pairs alone achieve.
namespace {

struct Polymer {
    std::vector<double> xs, ys, zs;
    double distance(std::size_t i, std::size_t j) const {
        return std::hypot(xs[i] - xs[j], ys[i] - ys[j], zs[i] - zs[j]);
    }
};

// Unit steps confined in a sphere, as a chromosome in its territory.
Polymer confined_walk(std::size_t beads, std::mt19937& generator) {
    std::normal_distribution<double> normal;
    const double radius = 1.2 * std::cbrt(static_cast<double>(beads));
    Polymer polymer{{0}, {0}, {0}};
    while (polymer.xs.size() < beads) {
        const double dx = normal(generator), dy = normal(generator), dz = normal(generator);
        // Three normal draws divided by their length give a step of length 1 with no preferred
        // axis.
        const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
        const double x = polymer.xs.back() + dx / length, y = polymer.ys.back() + dy / length,
                     z = polymer.zs.back() + dz / length;
        // A step out of the sphere is dropped and drawn again from the same bead; for 150 beads
        // the radius is 1.2 * 5.31, about 6.4.
        if (x * x + y * y + z * z > radius * radius) continue;
        polymer.xs.push_back(x), polymer.ys.push_back(y), polymer.zs.push_back(z);
    }
    return polymer;
}

// Pairs "i j c" with c ~ Poisson(beta d^-3); returns the share of pairs without a contact.
double write_contacts(const Polymer& polymer, double beta, std::mt19937& generator, const std::string& path) {
    std::ostringstream text;
    double zeros = 0, pairs = 0;
    for (std::size_t i = 0; i < polymer.xs.size(); ++i) {
        for (std::size_t j = i + 1; j < polymer.xs.size(); ++j) {
            // The floor of 0.5 caps the mean at 8 * beta. With beta 4 a pair at distance 1 expects
            // 4 contacts, one at distance 4 only 0.06.
            std::poisson_distribution<int> draw(beta *
                                                std::pow(std::fmax(0.5, polymer.distance(i, j)), -3.0));
            const int count = draw(generator);
            pairs += 1;
            if (count == 0)
                zeros += 1;
            else
                text << i << ' ' << j << ' ' << count << '\n';
        }
    }
    write_file(path, text.str());
    return zeros / pairs;
}

// Distances stay the same when a model is turned, moved or mirrored, and ranks ignore its scale,
// so the model needs no fitting onto the truth.
double model_spearman(const Polymer& truth, const std::string& model_path) {
    std::istringstream in(read_file(model_path));
    Polymer model;
    for (double x, y, z; in >> x >> y >> z;)
        model.xs.push_back(x), model.ys.push_back(y), model.zs.push_back(z);
    EXPECT_EQ(model.xs.size(), truth.xs.size());
    std::vector<double> true_distances, model_distances;
    for (std::size_t i = 0; i < model.xs.size(); ++i) {
        for (std::size_t j = i + 1; j < model.xs.size(); ++j) {
            true_distances.push_back(truth.distance(i, j));
            model_distances.push_back(model.distance(i, j));
        }
    }
    return spearman(true_distances, model_distances);
}

TEST(ContactsQuality, SparseContactsGiveTheTrueFold) {
    std::mt19937 generator(20261221);
    const Polymer truth = confined_walk(150, generator);
    const temp_dir folder;
    const std::string& dir = folder.path;
    const double zeros = write_contacts(truth, 4.0, generator, dir + "/contacts.txt");
    // The score limits below were set for contacts this sparse, so a share outside the range stops
    // the test.
    ASSERT_GT(zeros, 0.7);
    ASSERT_LT(zeros, 0.8);
    const child_outcome completed = run_chromlat_binary(
        {"-contacts", "contacts.txt", "-balance", "0", "-o", "model.txt", "-seed", "1"}, dir);
    ASSERT_EQ(completed.exit_status, 0) << completed.out;
    const double with_completion = model_spearman(truth, dir + "/model.txt");
    // Only -complete 0 and the output name differ from the first run.
    const child_outcome measured_only = run_chromlat_binary(
        {"-contacts", "contacts.txt", "-balance", "0", "-complete", "0", "-o", "raw.txt", "-seed", "1"}, dir);
    ASSERT_EQ(measured_only.exit_status, 0) << measured_only.out;
    const double without_completion = model_spearman(truth, dir + "/raw.txt");
    EXPECT_GE(with_completion, 0.85) << "zero pairs " << zeros;  // 0.91 when written
    EXPECT_LT(without_completion, 0.6);                          // 0.22 when written
}

}  // namespace
