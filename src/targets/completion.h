#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "chromlat/model/distance_matrix.h"

// How a completion treats the targets it was given.
enum class Completion_mode {
    every_pair,    // every pair gets its shortest-path length, measured ones too
    missing_only,  // distance input: measured targets (> 0) stay, only the others are filled
};

// Each bead keeps edges to its completion_neighbours nearest measured partners (see
// Partner_order), and to its chain
// neighbours: by their measured target, or the median adjacent target where there is none, so
// that every bead, masked ones too, is reached.
// Every pair i != j then gets the length of the shortest path between them over those edges.
// Shortest paths over all measured pairs fold in the short, noisy targets of rare contacts;
// over the nearest few they follow the well-measured neighbourhood and rank far pairs better.
inline constexpr std::size_t completion_neighbours = 10;

// A measured target is kept where its raw count reaches this: below it a target rests on a
// single count or two, whose Poisson noise the path through well measured neighbours averages
// out; at and above it the measured target is better than any path, which on dense maps would
// replace every long-range target by a geodesic and unroll the chain. Scored against the reads a
// thinned map did not get (bench/thinning_study.py), 3 beats the former 5 in one stage on yeast
// chrIV from 1 % of its reads (per offset 0.49 to 0.64, all pairs 0.89 to 0.93) and on the human
// 2.5 Mb map at 30 %; 2 was better still on yeast at 1 % (all pairs 0.95) but lost GM12878's
// hidden pairs (0.44 to 0.42, bench/quality_study.py).
inline constexpr double reliable_count = 3.0;
// Two stages keep 5: the banded completion takes the coarse targets' scale from paths between
// the anchors, which matches the dense path's only while few far anchor pairs are kept measured
// (2 gave the simulated 2,000-bin map's fine chain 0.925 / 0.973 local / global against 0.913 /
// 0.960, but a band that no longer agreed with the dense path).
inline constexpr double two_stage_reliable_count = 5.0;
inline double reliable_count_of(bool two_stage) {
    return two_stage ? two_stage_reliable_count : reliable_count;
}

// Which measured partners a bead's edges go to.
enum class Partner_order {
    by_target,     // the shortest targets
    by_raw_count,  // the largest raw counts, up to reliable_count; see below
};
// Balanced counts order a sparse map's rare contacts by the weights of their bins rather than by
// what was seen: at 95 % of the pairs without contacts most partners hold a count or two, and the
// edges then go to the low-coverage bins that balancing raises. by_raw_count takes the reliable
// partners first, nearest by target, then the others by raw count, nearest along the chain among
// equal counts; the edges keep the balanced targets. Measured on simulated polymers in one stage
// (Spearman with the truth at N = 1,000, 95 % zero pairs, one graph of 10: 0.79 to 0.87; N = 400,
// 78 %: 0.93 to 0.96); on the real GM12878 map it lost, the reliable partners first or not (all
// pairs 0.53 to 0.44 and 0.46). So only sparse maps take it, from this share of the pairs without
// contacts on (the whole GM12878 map has 83 %; simulated maps at 78 % gained too, 0.88 to 0.94 at
// N = 200, but nothing told them from the real one). Two stages keep by_target, as the banded
// completion does.
inline constexpr double raw_partner_zero_share = 0.85;

// With raw-count partners a pair's path length is the mean of its lengths over the graphs that
// join each bead to this many partners: one spurious shortcut then moves a third of the fill, and
// sparse maps measured better with fewer than completion_neighbours partners (N = 1,000 at 95 %
// zero pairs: 0.87 with 10, 0.91 with the mean, 0.93 over 12 seeds; N = 400 at 95 %, biased:
// 0.75 to 0.83).
inline constexpr std::array<std::size_t, 3> averaged_neighbours = {5, 7, completion_neighbours};

// The pairs whose measured target a completion keeps, pair (i, j) at i x size + j, and with
// Partner_order::by_raw_count each pair's raw count below the reliable count, rounded down (the
// reliable count for the kept ones), which orders the partners.
struct Kept_pairs {
    std::size_t size = 0;
    std::vector<bool> kept;
    std::vector<std::uint8_t> raw_classes;  // empty: by_target
    bool at(std::size_t i, std::size_t j) const { return kept[i * size + j]; }
};

// Pairs whose raw count (row-major, size x size) reaches reliable, the diagonal left out.
Kept_pairs reliable_pairs(const std::vector<double>& raw_counts, std::size_t size,
                          Partner_order order = Partner_order::by_target, double reliable = reliable_count);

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
