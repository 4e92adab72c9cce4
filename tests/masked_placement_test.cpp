#include "chromlat/engine/masked_placement.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "chromlat/model/double_list.h"

namespace {

using Site = std::array<double, 3>;

Double_list chain_of(const std::vector<Site>& sites) {
    Double_list chain;
    for (const Site& s : sites) chain.append_node(s[0], s[1], s[2]);
    return chain;
}

double distance(const Double_list& chain, std::size_t a, std::size_t b) {
    const double dx = chain.xs[a] - chain.xs[b], dy = chain.ys[a] - chain.ys[b],
                 dz = chain.zs[a] - chain.zs[b];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The rules every placed bead keeps: bonds of 2 to 8, no two beads closer than 2 or 2 sqrt 2 apart.
void expect_chain_rules(const Double_list& chain, const std::string& name) {
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        EXPECT_GE(distance(chain, i, i + 1), 2.0) << name << " bond " << i;
        EXPECT_LE(distance(chain, i, i + 1), 8.0) << name << " bond " << i;
    }
    for (std::size_t i = 0; i < chain.size(); ++i)
        for (std::size_t j = i + 1; j < chain.size(); ++j) {
            EXPECT_GE(distance(chain, i, j), 2.0) << name << " " << i << " " << j;
            EXPECT_NE(distance(chain, i, j), std::sqrt(8.0)) << name << " " << i << " " << j;
        }
}

struct Case {
    std::string name;
    std::vector<bool> masked;
    std::vector<Site> expected;  // the whole chain after the placement
    int placed;
};

// Beads with data on a straight line 3 apart along x (a bead at x = 3 k + 10); the masked ones
// far off, where an annealing without targets may leave them.
std::vector<Site> drifted(const std::vector<bool>& masked) {
    std::vector<Site> sites;
    for (std::size_t k = 0; k < masked.size(); ++k)
        sites.push_back(masked[k] ? Site{3.0 * k + 10.0, 30.0, 10.0} : Site{3.0 * k + 10.0, 10.0, 10.0});
    return sites;
}

std::vector<Site> on_the_line(std::size_t beads) {
    std::vector<Site> sites;
    for (std::size_t k = 0; k < beads; ++k) sites.push_back({3.0 * k + 10.0, 10.0, 10.0});
    return sites;
}

}  // namespace

// Each run goes back onto the line of its flanks, an end continues the chain's last bond.
TEST(MaskedPlacement, RunsLieBetweenTheirFlanksAndEndsContinueTheChain) {
    const std::vector<Case> cases{
        {"interior", {false, false, true, true, true, false, false}, on_the_line(7), 3},
        {"head", {true, true, false, false, false}, on_the_line(5), 2},
        {"tail", {false, false, false, true}, on_the_line(4), 1},
        {"scattered", {false, true, false, true, false, false, true}, on_the_line(7), 3},
        {"none", {false, false, false}, on_the_line(3), 0},
    };
    for (const Case& c : cases) {
        Double_list chain = chain_of(drifted(c.masked));
        EXPECT_EQ(place_masked_beads(chain, c.masked, 8.0), c.placed) << c.name;
        for (std::size_t k = 0; k < c.expected.size(); ++k) {
            EXPECT_EQ(chain.xs[k], c.expected[k][0]) << c.name << " bead " << k;
            EXPECT_EQ(chain.ys[k], c.expected[k][1]) << c.name << " bead " << k;
            EXPECT_EQ(chain.zs[k], c.expected[k][2]) << c.name << " bead " << k;
        }
        expect_chain_rules(chain, c.name);
    }
}

// Flanks too close for the run on their segment: the run bulges out but keeps every rule, each
// bead near the segment; a chain without a bead with data is left as it is.
TEST(MaskedPlacement, AShortGapBulgesWithinTheRulesAndAllMaskedStaysPut) {
    Double_list chain = chain_of({{10, 10, 10}, {10, 30, 10}, {10, 30, 14}, {10, 30, 18}, {13, 10, 10}});
    const std::vector<bool> masked{false, true, true, true, false};
    EXPECT_EQ(place_masked_beads(chain, masked, 8.0), 3);
    expect_chain_rules(chain, "short gap");
    for (std::size_t k = 1; k <= 3; ++k) {
        const double off_line = std::hypot(chain.ys[k] - 10.0, chain.zs[k] - 10.0);
        EXPECT_LE(off_line, 4.0) << k;
    }
    Double_list all = chain_of({{10, 10, 10}, {13, 30, 10}});
    EXPECT_EQ(place_masked_beads(all, {true, true}, 8.0), 0);
    EXPECT_EQ(all.ys[1], 30.0);
}
