#pragma once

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

void complete_targets(DistanceMatrix& targets, Completion_mode mode);
