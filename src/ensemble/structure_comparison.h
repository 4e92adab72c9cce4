#pragma once

#include <cstddef>
#include <vector>

#include "chromlat/scoring/superposition.h"

// The runs of an ensemble compared with one another: every pair superposed by least RMSD over
// rotations and reflections, the medoid, the clusters and the spread of each bead once every
// run lies on the medoid.
struct Structure_comparison {
    std::size_t runs = 0;
    std::vector<double> rmsd;    // runs x runs, row by row; rmsd[i * runs + j], 0 on the diagonal
    std::vector<char> mirrored;  // likewise: whether the pair fitted better as mirror images
    std::size_t medoid = 0;      // the run with the least sum of RMSD to the others (the first of equals)
    double cluster_cut = 0.0;    // clusters join while their mean RMSD is at most this
    std::vector<int> cluster;    // per run, 1 for the largest cluster, then by size and first run
    int clusters = 0;
    std::vector<Bead_coordinates> superposed;  // every run laid on the medoid, which stays as it is
    std::vector<double> rmsf;                  // per bead: RMS distance from its mean place over the runs
};

// Clusters join while the mean RMSD between their runs is at most this share of the runs' mean
// radius of gyration: runs closer than that have one fold, whatever the chain's size.
inline constexpr double cluster_cut_of_gyration = 0.5;

// Average-linkage clustering of the runs by their RMSD, cut at cluster_cut_of_gyration; the
// pairs are superposed on at most `threads` threads. Every run must have the same number of
// beads, at least one, and there must be at least one run.
Structure_comparison compare_structures(const std::vector<Bead_coordinates>& runs, int threads);

// The medoid of a runs x runs table of distances: the least row sum, the first of equals.
std::size_t medoid_of(const std::vector<double>& table, std::size_t runs);

// Average linkage over a runs x runs table: clusters merge, the closest pair first, while their
// mean distance is at most cut. Per run its cluster, numbered 1 for the largest, then by size
// and by the first run each holds.
std::vector<int> average_linkage_clusters(const std::vector<double>& table, std::size_t runs, double cut);
