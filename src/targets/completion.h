#pragma once

#include <cstddef>
#include <functional>

#include "model/distance_matrix.h"

// How a completion treats the targets it was given.
enum class Completion_mode {
    every_pair,    // contact input: every pair gets its shortest-path length, measured ones too
    missing_only,  // distance input: measured targets (> 0) stay, only the others are filled
};

// Each bead keeps edges to its completion_neighbours nearest measured partners, and to its chain
// neighbours: by their measured target, or the median adjacent target where there is none, so
// that every bead, masked ones too, is reached.
// Every pair i != j then gets the length of the shortest path between them over those edges.
// Shortest paths over all measured pairs fold in the short, noisy targets of rare contacts;
// over the nearest few they follow the well-measured neighbourhood and rank far pairs better.
inline constexpr int completion_neighbours = 10;

// How the searches are shared out: on up to `threads` threads, each search independent of the
// others, so the result does not depend on the threads. progress, when set, is told the searches
// done so far and their total, from any thread but never from two at once.
struct Completion_work {
    int threads = 1;
    std::function<void(std::size_t done, std::size_t total)> progress;
};

void complete_targets(DistanceMatrix& targets, Completion_mode mode, const Completion_work& work = {});
