#include "chromlat/expansion/expand_list.h"

#include <algorithm>
#include <cstddef>
#include <iostream>
#include <vector>

#include "chromlat/expansion/expansion_geometry.h"
#include "chromlat/model/simulation.h"

namespace {

const char* const not_expanded =
    "segments cannot be expanded using the preferred approach due to no enough space for newly-added "
    "high-resolution beads.";

enum Verdict : signed char { untested, accepted, rejected };

// Which lines the expansion prints as it goes.
enum class Progress_lines { per_fallback, per_segment, none };

// Working state of one expansion call; the buffers keep their capacity across beads.
struct Expansion_state {
    Anchor_points anchors;
    Spacing_index spacing;  // the anchors and the fine beads placed
    Point_list candidates;
    // Nothing moves while one bead is being placed, so a candidate drawn again keeps its first
    // verdict; this keeps a give-up at 10 x size draws but only size distance scans.
    std::vector<Verdict> verdicts;
    int fallbacks = 0;  // F: fallback beads of either kind
    int segments_with_fallback = 0;
    Progress_lines lines = Progress_lines::per_fallback;
};

bool candidate_rejected(const Simulation& sim, Expansion_state& state, std::size_t index) {
    Verdict& verdict = state.verdicts[index];
    if (verdict == untested) {
        const Point& q = state.candidates[index];
        const bool blocked = sim.fine_exclusion.active() && !sim.fine_exclusion.free(site_of(q));
        verdict = blocked || placement_rejected(q, state.spacing, sim.fine_chain) ? rejected : accepted;
    }
    return verdict == rejected;
}

Point last_bead(const Double_list& list) { return list.point(list.size() - 1); }

// With excluded volume the fine chain keeps to the integer lattice, so that which site a
// bead holds is plain in the file written too: an anchor or fallback bead goes to the site
// its coordinates round to, or when that site is too close to a bead already placed, to the
// nearest free one. Placed beads are drawn only from free sites and stay where they were drawn.
void append_fine_bead(Simulation& sim, Expansion_state& state, Point point) {
    Exclusion_grid& exclusion = sim.fine_exclusion;
    if (exclusion.active()) {
        const Lattice_site nearest = site_of(point);
        point = exclusion.nearest_free_point(Point{
            static_cast<double>(nearest.x), static_cast<double>(nearest.y), static_cast<double>(nearest.z)});
        exclusion.add_bead(site_of(point));
    }
    sim.fine_chain.append_node(point.x, point.y, point.z);
    state.spacing.add(point);
}

// Spaces the remaining beads of the segment evenly on the line from previous to target.
void append_fallback(Simulation& sim, Expansion_state& state, const Point& previous, const Point& target,
                     int beads_left) {
    double steps = beads_left;
    append_fine_bead(
        sim, state,
        Point{(target.x - previous.x) / steps + previous.x, (target.y - previous.y) / steps + previous.y,
              (target.z - previous.z) / steps + previous.z});
}

// Places the k-th new bead of a segment of length segment_length that runs towards target.
void place_bead(Simulation& sim, Expansion_state& state, const Point& target, int segment_length, int k,
                std::ostream& out) {
    const Point previous = last_bead(sim.fine_chain);
    int beads_left = segment_length - k + 1;
    Point_list& candidates = state.candidates;
    if (candidates.empty()) {
        append_fallback(sim, state, previous, target, beads_left);
        ++state.fallbacks;
        return;
    }
    state.verdicts.assign(candidates.size(), untested);
    std::size_t attempt_limit = 10 * candidates.size();
    for (std::size_t attempt = 1;; ++attempt) {
        std::size_t index = sim.draw() % candidates.size();
        if (!candidate_rejected(sim, state, index)) {
            append_fine_bead(sim, state, candidates[index]);
            return;
        }
        if (attempt == attempt_limit) {
            append_fallback(sim, state, previous, target, beads_left);
            ++state.fallbacks;
            if (state.lines == Progress_lines::per_fallback)
                out << state.fallbacks << " out of " << sim.fine_bead_count << not_expanded << std::endl;
            return;
        }
    }
}

void build_segment(Simulation& sim, Expansion_state& state, int segment, std::ostream& out) {
    int bead_count = sim.bead_count;
    int segment_length = segment == bead_count - 1
                             ? sim.fine_bead_count + (1 - segment) * fine_beads_per_segment - 1
                             : fine_beads_per_segment;
    const Point start = state.anchors.at(segment - 1);
    const Point target = state.anchors.at(segment);
    append_fine_bead(sim, state, start);
    double reach_squared = squared_distance(start.x, start.y, start.z, target.x, target.y, target.z);
    const int fallbacks_before = state.fallbacks;
    for (int k = 1; k <= segment_length - 1; ++k) {
        fill_expansion_candidates(state.candidates, last_bead(sim.fine_chain), target, reach_squared);
        place_bead(sim, state, target, segment_length, k, out);
    }
    const int fallbacks = state.fallbacks - fallbacks_before;
    if (fallbacks == 0) return;
    ++state.segments_with_fallback;
    if (state.lines == Progress_lines::per_segment)
        out << "Segment " << segment << " of " << bead_count - 1 << ": " << fallbacks
            << (fallbacks == 1 ? " bead" : " beads") << " put on the straight line to its end." << std::endl;
}

Expansion_state expand_chain(Simulation& sim, Progress_lines lines, std::ostream& out) {
    sim.fine_chain.clear();
    sim.fine_exclusion.reset(sim.exclusion_radius());
    double scale = anchor_scale_per_index * sim.expansion_index;
    Expansion_state state;
    state.lines = lines;
    state.anchors = scale_anchors(sim.chain, sim.bead_count, scale);
    for (std::size_t k = 0; k < state.anchors.xs.size(); ++k)
        state.spacing.add(state.anchors.at(static_cast<int>(k)));
    state.candidates.reserve(1000);  // the box spans at most 10 points per axis
    state.verdicts.reserve(1000);
    sim.fine_chain.reserve(static_cast<std::size_t>(
        std::max({sim.fine_bead_count, fine_beads_per_segment * sim.bead_count, 0})));
    for (int i = 1; i <= sim.bead_count; ++i) {
        if (i < sim.bead_count) {
            build_segment(sim, state, i, out);
        } else {
            append_fine_bead(sim, state, state.anchors.at(i - 1));
        }
    }
    return state;
}

void print_expansion_start(std::ostream& out, const std::string& coarse_size) {
    out << "A structure at " << coarse_size
        << " resolution has been generated. Expanding the beads for a high-resolution structure."
        << std::endl;
}

}  // namespace

// The resolution only names the target; every coarse segment becomes ten beads whatever it is.
void Simulation::expand_list(double resolution) { expand_list(resolution, std::cout); }

void Simulation::expand_list(double, std::ostream& out) {
    const Expansion_state state = expand_chain(*this, Progress_lines::per_fallback, out);
    out << state.fallbacks << " out of " << fine_bead_count << not_expanded
        << " Usually this is OK; and you do not need to anything. But if you want, you can slightly "
           "increase the expansion index by -e parameter. The current expansion index is "
        << expansion_index << "." << std::endl;
}

void expand_coarse_chain(Simulation& simulation, double resolution, std::ostream& out) {
    print_expansion_start(out, "500 kb");
    simulation.expand_list(resolution, out);
}

Expansion_summary expand_coarse_chain(Simulation& simulation, const std::string& coarse_size,
                                      Expansion_lines lines, std::ostream& out) {
    print_expansion_start(out, coarse_size);
    const Expansion_state state = expand_chain(
        simulation,
        lines == Expansion_lines::per_segment ? Progress_lines::per_segment : Progress_lines::none, out);
    const Expansion_summary summary{std::max(simulation.bead_count - 1, 0), state.segments_with_fallback,
                                    state.fallbacks};
    out << "Expansion: " << summary.segments_with_fallback << " of " << summary.segments
        << " segments had beads the preferred random walk could not place; " << summary.fallback_beads
        << (summary.fallback_beads == 1 ? " bead was" : " beads were")
        << " put on the straight line instead (usually harmless; a larger -e than "
        << simulation.expansion_index << " spreads the anchors)." << std::endl;
    return summary;
}

std::string uneven_expansion_warning(int bead_count, int fine_bead_count, const std::string& coarse_size) {
    const int last = last_segment_beads(bead_count, fine_bead_count);
    if (bead_count < 2 || last <= 2 * fine_beads_per_segment) return "";
    const int even = (fine_bead_count + fine_beads_per_segment - 1) / fine_beads_per_segment;
    return "Warning: " + std::to_string(bead_count) + " beads at " + coarse_size + " expand to " +
           std::to_string(fine_bead_count) + " beads: every segment gets " +
           std::to_string(fine_beads_per_segment) + " of them but the last, which gets the " +
           std::to_string(last) + " left over and lays most of them on a straight line; a " + coarse_size +
           " matrix of about " + std::to_string(even) + " beads would expand evenly.";
}
