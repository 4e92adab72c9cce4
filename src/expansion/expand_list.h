#pragma once

#include <ostream>
#include <string>

#include "chromlat/model/lattice.h"
#include "chromlat/model/simulation.h"

// The fewest high-resolution beads bead_count coarse beads can expand to: ten for every
// segment but the last, which needs at least its first bead and the closing one.
constexpr int fewest_fine_beads(int bead_count) { return fine_beads_per_segment * (bead_count - 2) + 2; }

// How many high-resolution beads the last segment holds, its two ends included, when
// bead_count coarse beads expand to fine_bead_count: all those the other segments leave.
constexpr int last_segment_beads(int bead_count, int fine_bead_count) {
    return fine_bead_count - fine_beads_per_segment * (bead_count - 2);
}

// The warning line for an expansion whose last segment takes more than twice the beads of
// the others (fine_bead_count above 10 x bead_count); empty otherwise.
// coarse_size names the genomic size of a coarse bead.
std::string uneven_expansion_warning(int bead_count, int fine_bead_count,
                                     const std::string& coarse_size = "500 kb");

// The expansion scales the coarse coordinates by this times the expansion index (-e).
inline constexpr double anchor_scale_per_index = 10.0;

// Turns the annealed coarse chain into the high-resolution chain; progress goes to out, in the
// lines runs from distance matrices have always printed: one per bead that fell back to the
// straight line, and a closing count.
void expand_coarse_chain(Simulation& simulation, double resolution, std::ostream& out);

// How an expansion went: the segments between consecutive anchors, those of them in which some
// bead could not be placed by the preferred random walk, and those beads, put on the straight line.
struct Expansion_summary {
    int segments = 0;
    int segments_with_fallback = 0;
    int fallback_beads = 0;
};

// The lines an expansion prints: summary, one line for the whole expansion; per_segment, also
// one line for each segment with fallback beads.
enum class Expansion_lines { summary, per_segment };

// The same expansion, reported in the given lines; coarse_size names a coarse bead's genomic size.
Expansion_summary expand_coarse_chain(Simulation& simulation, const std::string& coarse_size,
                                      Expansion_lines lines, std::ostream& out);
