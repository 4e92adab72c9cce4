#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "model/distance_matrix.h"

// How a completion treats the targets it was given.
enum class Completion_mode {
    every_pair,    // every pair gets its shortest-path length, measured ones too
    missing_only,  // distance input: measured targets (> 0) stay, only the others are filled
};

// Each bead keeps edges to its completion_neighbours nearest measured partners, and to its chain
// neighbours: by their measured target, or the median adjacent target where there is none, so
// that every bead, masked ones too, is reached.
// Every pair i != j then gets the length of the shortest path between them over those edges.
// Shortest paths over all measured pairs fold in the short, noisy targets of rare contacts;
// over the nearest few they follow the well-measured neighbourhood and rank far pairs better.
inline constexpr int completion_neighbours = 10;

// A measured target is kept where its raw count reaches this: below it a target rests on a
// count or two, whose Poisson noise the path through well measured neighbours averages out; at
// and above it the measured target is better than any path, which on dense maps would replace
// every long-range target by a geodesic and unroll the chain.
inline constexpr double reliable_count = 5.0;

// The pairs whose measured target a completion keeps, pair (i, j) at i x size + j.
struct Kept_pairs {
    std::size_t size = 0;
    std::vector<bool> kept;
    bool at(std::size_t i, std::size_t j) const { return kept[i * size + j]; }
};

// Pairs whose raw count (row-major, size x size) is reliable, the diagonal left out.
Kept_pairs reliable_pairs(const std::vector<double>& raw_counts, std::size_t size);

// The target a completed pair takes: its measured one where that is kept, else the path length.
inline double completed_target(double measured, double path, bool kept) {
    return kept && measured > 0.0 ? measured : path;
}

// How the searches are shared out: on up to `threads` threads, each search independent of the
// others, so the result does not depend on the threads. progress, when set, is told the searches
// done so far and their total, from any thread but never from two at once.
struct Completion_work {
    int threads = 1;
    std::function<void(std::size_t done, std::size_t total)> progress;
};

void complete_targets(DistanceMatrix& targets, Completion_mode mode, const Completion_work& work = {});

// Contact input: the kept measured targets stay, every other pair takes its path length.
void complete_targets(DistanceMatrix& targets, const Kept_pairs& kept, const Completion_work& work = {});

// The completion's graph given by its edges instead of a matrix: each bead's nearest measured
// partners and its chain neighbours, as complete_targets would join them.
struct Completion_edge {
    std::size_t a;
    std::size_t b;
    double length;
};

// complete_targets on a band, the pairs at most width beads apart: (i, i + k) at [i * width + k - 1],
// k = 1 .. width, measured (or 0), kept where kept says so, the path length otherwise. Each search
// stops once the beads of its band are settled, so it costs a neighbourhood, not the chain.
void complete_band(std::vector<double>& band, std::size_t beads, std::size_t width,
                   const std::vector<bool>& kept, const std::vector<Completion_edge>& edges,
                   const Completion_work& work = {});

// The shortest-path lengths from each of the sources to each of the beads `to`: [s][t] for
// sources[s] and to[t]; one whole search from each source.
DistanceMatrix path_lengths_between(std::size_t beads, const std::vector<std::size_t>& sources,
                                    const std::vector<std::size_t>& to,
                                    const std::vector<Completion_edge>& edges,
                                    const Completion_work& work = {});
