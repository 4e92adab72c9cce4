#pragma once

#include <cstddef>
#include <cstdint>

#include "chromlat/engine/refinement.h"
#include "chromlat/model/simulation.h"
#include "chromlat/model/target_block.h"

// The refinement's cooling in segments. A bead's windowed cost reads the beads at most window
// positions away, and its candidate sites its two chain neighbours, so beads of segments that
// a whole segment of at least window beads parts share no term and move at once. Each round
// of a level cuts the chain into segments of segment_beads at an offset drawn anew, and moves
// first the segments of one parity, then those of the other, each bead segment_sweeps_per_round
// times on average per round. Every draw of a segment comes from a stream of its own, named by the run's key,
// the level, the round and the segment: the chain is the same on any number of threads, whatever order the
// segments take.
//
// Excluded volume reaches beads far apart along the chain: with an active grid the segments
// run one after another, in their order, on one thread, so the chain is again the same.

inline constexpr int segment_windows = 4;  // a segment is this many windows of window + 1 beads
// Moves per bead of a round: the more, the fewer times a level's threads wait for each other.
inline constexpr std::size_t segment_sweeps_per_round = 4;

// The beads of one segment for a window.
std::size_t segment_beads(int window);

// A small generator of its own for each segment's draws (xoshiro256**), seeded by a key.
struct Segment_stream {
    std::uint64_t state[4];

    explicit Segment_stream(std::uint64_t key);
    std::uint64_t next();
    // Uniform in [0, count), count at most 2^32.
    std::size_t below(std::size_t count) { return static_cast<std::size_t>(((next() >> 32) * count) >> 32); }
    // Uniform in [0, 1) with 53 bits.
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
};

// The key of the stream of one segment in one round of one level, from the run's key.
std::uint64_t segment_key(std::uint64_t run_key, std::size_t level, std::size_t round, std::size_t segment);

// Cools the fine chain at the levels of refinement_temperatures(settings), settings.sweeps_per_level
// moves per bead a level, on settings.segment_threads threads; adds the levels, moves and kept moves to
// outcome. The run's key is two draws of the simulation's generator.
void cool_in_segments(Simulation& simulation, const Target_block& targets,
                      const Refinement_settings& settings, Refinement_outcome& outcome);
