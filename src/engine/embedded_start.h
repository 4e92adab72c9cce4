#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <vector>

#include "chromlat/model/point.h"
#include "chromlat/model/simulation.h"
#include "chromlat/model/target_block.h"

// The coarse chain's start of a run from contacts: rather than a random walk, the classical
// scaling of its completed targets, scaled to fit them, turned by a rotation the seed draws and
// placed on the lattice bead by bead, each at the free site nearest its point. The cooling then
// starts from a lower temperature, since the fold is already there; from a random chain the
// cooling of 5,000 coarse beads does not find it in its schedule.

// The cooling from the embedded start: from this temperature, or -t where that is lower, in levels
// of at most embedded_moves_per_bead x N moves, a level that keeps embedded_accepted_per_bead x N of
// them going on to the next; three levels in a row short of that end it. Measured on simulated
// globules of 25,000 and 50,000 bins (2,500 and 5,000 coarse beads): from the fitted embedding a
// hotter or longer cooling does not fit the targets better (bench/embedded_start.py).
inline constexpr double embedded_start_temperature = 1e-4;

// -embed auto embeds chains of this many beads and more. Shorter ones cool from a random walk in a
// few seconds, and there the long cooling fits better: yeast chrIV at 10 kb (one stage, 153 beads)
// thinned to 30 / 10 / 1 % scores 0.782 / 0.777 / 0.642 against the reads left out from a random
// walk, 0.761 / 0.755 / 0.633 embedded (bench/thinning_study.py); a 5,000-bin globule (500 coarse
// beads) 0.937 against its truth from a random walk, 0.935 embedded.
inline constexpr int embedded_start_min_beads = 2000;
inline constexpr int embedded_moves_per_bead = 10;
inline constexpr int embedded_accepted_per_bead = 2;

// The beads the targets embed, in chain order: those with a target (beads of bins without data have
// none and are placed between their neighbours), provided every pair of them has a finite positive
// target in a dense block; none otherwise, or when fewer than two beads have targets.
std::optional<std::vector<std::size_t>> embedded_beads(const Target_block& targets, int bead_count);

// The factor s that fits the points to the targets in the one-bead cost's terms: it minimises
// the sum over restrained pairs of ((s d - t) / t)^2, d the points' distance.
double fitted_scale(const std::vector<Point>& points, const Target_block& targets, int threads);

// Turns the points by a uniform random rotation drawn from the simulation's generator.
void rotate_by_draw(Simulation& simulation, std::vector<Point>& points);

// Places the chain at the points on the lattice: each bead, in chain order, at the site nearest
// its point that keeps the initial chain's spacing (min_distance from every placed bead, never the
// forbidden spacing, so any exclusion radius too) and its bond to the bead before within the move
// limit, inside the lattice. False, the chain left empty, when some bead finds no such site.
bool place_on_lattice(Simulation& simulation, const std::vector<Point>& points);

// The embedding, scaled, fitted by rounds of weighted stress majorization, turned and placed,
// with a line on out; its row sums on up to `threads` threads, the same chain on any number.
// False (no chain placed) when the targets are not embeddable or the placement fails.
bool embed_coarse_chain(Simulation& simulation, int threads, std::ostream& out);
