/*
 * Grows a random chain of lattice sites under fixed bond and spacing rules, then turns it into a
 * distance table and a text file. The growth step tries a fixed set of bond vectors from the last
 * bead, drops sites too close to beads already placed, and picks among the rest. The finished
 * coordinates feed the distance table, either directly or after thinning to every tenth bead, and
 * the writer prints any such table row by row.
 */
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "chromlat/model/distance_matrix.h"

// A known chain for synthetic inputs: a self-avoiding lattice walk with the tool's own spacing
// (bonds of squared length 4, 5, 6, 9 or 10; no two beads closer than 2 or exactly 2 sqrt 2).
struct lattice_walk {
    std::vector<double> xs, ys, zs;

    // The same seed and length give the same chain, since the generator is seeded once and drawn
    // from in a fixed order. A length below 1 still yields the single bead at the origin.
    static lattice_walk make(int beads, std::uint32_t seed) {
        std::mt19937 generator(seed);
        std::vector<std::array<int, 3>> steps;
        for (int dx = -3; dx <= 3; ++dx)
            for (int dy = -3; dy <= 3; ++dy)
                for (int dz = -3; dz <= 3; ++dz) {
                    int squared = dx * dx + dy * dy + dz * dz;
                    if (squared == 4 || squared == 5 || squared == 6 || squared == 9 || squared == 10)
                        steps.push_back({dx, dy, dz});
                }
        while (true) {
            std::set<std::array<int, 3>> taken;
            std::vector<std::array<int, 3>> chain{{0, 0, 0}};
            taken.insert(chain[0]);
            while (static_cast<int>(chain.size()) < beads) {
                std::vector<std::array<int, 3>> options;
                for (const auto& step : steps) {
                    std::array<int, 3> site{chain.back()[0] + step[0], chain.back()[1] + step[1],
                                            chain.back()[2] + step[2]};
                    if (fits(site, taken)) options.push_back(site);
                }
                if (options.empty()) break;
                chain.push_back(options[generator() % options.size()]);
                taken.insert(chain.back());
            }
            // A chain that ran into a dead end is dropped whole. The generator keeps its state, so
            // the next attempt draws different numbers.
            if (static_cast<int>(chain.size()) < beads) continue;
            lattice_walk walk;
            for (const auto& site : chain) {
                walk.xs.push_back(site[0]);
                walk.ys.push_back(site[1]);
                walk.zs.push_back(site[2]);
            }
            return walk;
        }
    }

    // Dividing by scale converts lattice units, so it must not be zero: a (3, 1, 0) bond is 3.162
    // long and becomes 1.581 at scale 2.
    DistanceMatrix distances(double scale = 1.0) const {
        DistanceMatrix matrix(xs.size(), std::vector<double>(xs.size()));
        for (std::size_t i = 0; i < xs.size(); ++i)
            for (std::size_t j = 0; j < xs.size(); ++j)
                matrix[i][j] =
                    std::sqrt((xs[i] - xs[j]) * (xs[i] - xs[j]) + (ys[i] - ys[j]) * (ys[i] - ys[j]) +
                              (zs[i] - zs[j]) * (zs[i] - zs[j])) /
                    scale;
        return matrix;
    }

    // Every tenth bead, the coarse view of a high-resolution walk.
    lattice_walk every_tenth() const {
        // Starts at bead 0, so 25 beads give beads 0, 10 and 20. Neighbours here need not keep the
        // bond lengths of the full walk.
        lattice_walk coarse;
        for (std::size_t k = 0; k < xs.size(); k += 10) {
            coarse.xs.push_back(xs[k]);
            coarse.ys.push_back(ys[k]);
            coarse.zs.push_back(zs[k]);
        }
        return coarse;
    }

private:
    static bool fits(const std::array<int, 3>& site, const std::set<std::array<int, 3>>& taken) {
        // Offsets up to 2 are enough, because a component of 3 already gives a squared distance of
        // 9.
        for (int dx = -2; dx <= 2; ++dx)
            for (int dy = -2; dy <= 2; ++dy)
                for (int dz = -2; dz <= 2; ++dz) {
                    int squared = dx * dx + dy * dy + dz * dz;
                    if (squared >= 4 && squared != 8) continue;
                    if (taken.count({site[0] + dx, site[1] + dy, site[2] + dz})) return false;
                }
        return true;
    }
};

inline void write_matrix_file(const std::string& path, const DistanceMatrix& matrix) {
    std::ofstream out(path);
    // Seventeen significant digits let a double be read back exactly.
    out << std::setprecision(17);
    for (const auto& row : matrix) {
        for (std::size_t j = 0; j < row.size(); ++j) out << (j ? " " : "") << row[j];
        out << '\n';
    }
}
