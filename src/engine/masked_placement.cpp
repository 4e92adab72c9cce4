/*
 * Moves runs of masked beads onto lattice sites near points derived from the beads with data
 * around them. Runs are taken from the low end of the chain to the high end: plan_run turns one
 * into aim points, then place_run looks for a legal site near each and writes the chain only once
 * the whole run fits. All runs share one Neighbour_cells index, which starts with the beads with
 * data and gains each run as it is settled, so later runs keep clear of earlier ones.
 */
#include "chromlat/engine/masked_placement.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "chromlat/engine/placement_rules.h"
#include "chromlat/model/lattice.h"

namespace {

// Sites tried around a bead's point, nearest first: offsets up to this far on each axis.
constexpr int site_reach = 3;
// The cells of the neighbour lookup are wider than the largest spacing checked (2 sqrt 2).
constexpr double cell_width = 4.0;
constexpr double fallback_bond = 2.5;  // the bond of a chain with no two adjacent beads with data

struct Offset {
    int dx, dy, dz;
};

const std::vector<Offset>& nearest_offsets() {
    static const std::vector<Offset> offsets = [] {
        std::vector<Offset> all;
        for (int dx = -site_reach; dx <= site_reach; ++dx)
            for (int dy = -site_reach; dy <= site_reach; ++dy)
                for (int dz = -site_reach; dz <= site_reach; ++dz) all.push_back({dx, dy, dz});
        // A stable sort keeps offsets of equal length in loop order, so the site chosen among ties
        // is fixed: after (0, 0, 0) comes (-1, 0, 0).
        std::stable_sort(all.begin(), all.end(), [](const Offset& a, const Offset& b) {
            return a.dx * a.dx + a.dy * a.dy + a.dz * a.dz < b.dx * b.dx + b.dy * b.dy + b.dz * b.dz;
        });
        return all;
    }();
    return offsets;
}

// The beads placed so far, by cell, for the spacing test of a site.
class Neighbour_cells {
public:
    explicit Neighbour_cells(const Double_list& chain) : chain_(chain) {}
    // Files the bead under the coordinates it has now, so it must be in its final place before it
    // is added.
    void add(std::size_t bead) {
        cells_[key(cell(chain_.xs[bead]), cell(chain_.ys[bead]), cell(chain_.zs[bead]))].push_back(bead);
    }
    // Two points less than one cell width apart on an axis are at most one cell apart there, so
    // the 27 cells around the site hold every filed bead that could be too close.
    bool site_free(const Point& site, const Spacing_rule& rule) const {
        const long cx = cell(site.x), cy = cell(site.y), cz = cell(site.z);
        for (long x = cx - 1; x <= cx + 1; ++x)
            for (long y = cy - 1; y <= cy + 1; ++y)
                for (long z = cz - 1; z <= cz + 1; ++z) {
                    const auto found = cells_.find(key(x, y, z));
                    if (found == cells_.end()) continue;
                    for (std::size_t bead : found->second)
                        if (too_close(rule, squared_distance(site, chain_.point(bead)))) return false;
                }
        return true;
    }

private:
    static long cell(double c) { return static_cast<long>(std::floor(c / cell_width)); }
    // Packs three cell numbers of 21 bits each; the mask also gives cell -1, looked up beside cell
    // 0, a key of its own. Cells 2^21 apart share a key, which costs only extra distance tests.
    static std::int64_t key(long x, long y, long z) {
        return (static_cast<std::int64_t>(x & 0x1fffff) << 42) |
               (static_cast<std::int64_t>(y & 0x1fffff) << 21) | static_cast<std::int64_t>(z & 0x1fffff);
    }
    const Double_list& chain_;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> cells_;
};

// Takes the upper middle value when the number of bonds is even: of 2, 2.2, 2.4 and 3 it returns
// 2.4.
double median_data_bond(const Double_list& chain, const std::vector<bool>& masked) {
    std::vector<double> bonds;
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
        if (!masked[i] && !masked[i + 1])
            bonds.push_back(std::sqrt(squared_distance(chain.point(i), chain.point(i + 1))));
    if (bonds.empty()) return fallback_bond;
    std::nth_element(bonds.begin(), bonds.begin() + static_cast<std::ptrdiff_t>(bonds.size() / 2),
                     bonds.end());
    return bonds[bonds.size() / 2];
}

// One run of masked beads, placed in the order of `order` (from the flank `from` outward), each
// at the site nearest its point; `to` is the flank the last must bond to, or none.
struct Run_plan {
    std::vector<std::size_t> order;
    std::vector<Point> points;
    std::size_t from;
    bool closes = false;
    std::size_t to = 0;
};

// Greedy: a site once taken is not revisited, and one bead without a site fails the run. Sites are
// collected first, so a false return leaves chain and cells untouched.
bool place_run(Double_list& chain, const Run_plan& plan, const Spacing_rule& rule, double max_bond,
               Neighbour_cells& cells) {
    Point previous = chain.point(plan.from);
    std::vector<Point> sites;
    for (std::size_t t = 0; t < plan.order.size(); ++t) {
        const Point& aim = plan.points[t];
        const double bonds_left = static_cast<double>(plan.order.size() - t);
        bool found = false;
        for (const Offset& offset : nearest_offsets()) {
            const Point site{std::round(aim.x) + offset.dx, std::round(aim.y) + offset.dy,
                             std::round(aim.z) + offset.dz};
            if (site.x < 0.0 || site.y < 0.0 || site.z < 0.0) continue;
            if (bond_broken(rule, squared_distance(site, previous)) || !cells.site_free(site, rule)) continue;
            // The run's own new sites are not in cells yet, so they are compared here.
            bool clash = false;
            for (const Point& placed : sites)
                clash = clash || too_close(rule, squared_distance(site, placed));
            if (clash) continue;
            if (plan.closes) {
                const double to_flank = squared_distance(site, chain.point(plan.to));
                // The bonds still to come, the closing one included, must be able to span the gap
                // to the far flank. With three beads and max_bond 3, the first may be at most 9
                // away, the last at most 3.
                const double reach = bonds_left * max_bond;
                if (to_flank > reach * reach) continue;
                if (t + 1 == plan.order.size() && bond_broken(rule, to_flank)) continue;
            }
            sites.push_back(site);
            previous = site;
            found = true;
            break;
        }
        if (!found) return false;
    }
    for (std::size_t t = 0; t < plan.order.size(); ++t) {
        // The move comes before the add, which reads the bead's coordinates from the chain.
        chain.move_bead(plan.order[t], sites[t].x, sites[t].y, sites[t].z);
        cells.add(plan.order[t]);
    }
    return true;
}

Point along(const Point& a, const Point& b, double fraction) {
    return Point{a.x + (b.x - a.x) * fraction, a.y + (b.y - a.y) * fraction, a.z + (b.z - a.z) * fraction};
}

// The run first .. last (inclusive) of masked beads, with at least one bead with data in the chain.
Run_plan plan_run(const Double_list& chain, const std::vector<bool>& masked, std::size_t first,
                  std::size_t last, double bond) {
    Run_plan plan;
    const std::size_t beads = chain.size();
    if (first > 0 && last + 1 < beads) {
        plan.from = first - 1;
        plan.closes = true;
        plan.to = last + 1;
        // A run of k beads has k + 1 bonds between its flanks: beads 5 to 7 between 4 and 8 get
        // the fractions 1/4, 1/2 and 3/4.
        const double steps = static_cast<double>(last - first + 2);
        for (std::size_t i = first; i <= last; ++i) {
            plan.order.push_back(i);
            plan.points.push_back(along(chain.point(first - 1), chain.point(last + 1),
                                        static_cast<double>(i - first + 1) / steps));
        }
        return plan;
    }
    const bool head = first == 0;
    plan.from = head ? last + 1 : first - 1;
    // The bond beyond the flank, from the next bead with data inward.
    std::size_t inner = plan.from;
    // Steps at least once, as the flank itself has data. Going down past bead 0 wraps to a huge
    // index, so the one test inner < beads ends the walk at both ends of the chain.
    do {
        inner = head ? inner + 1 : inner - 1;
    } while (inner < beads && masked[inner]);
    const Point flank = chain.point(plan.from);
    // Kept when no second bead with data exists or it coincides with the flank, which would
    // otherwise divide by zero.
    Point direction{1.0, 0.0, 0.0};
    if (inner < beads) {
        const Point in = chain.point(inner);
        const double length = std::sqrt(squared_distance(flank, in));
        if (length > 0.0)
            direction =
                Point{(flank.x - in.x) / length, (flank.y - in.y) / length, (flank.z - in.z) / length};
    }
    for (std::size_t step = 1; step <= last - first + 1; ++step) {
        // Beads are listed from the flank outward: a head run 0 to 2 with flank 3 gives 2, 1, 0,
        // aimed at one, two and three bonds from the flank.
        const std::size_t bead = head ? plan.from - step : plan.from + step;
        plan.order.push_back(bead);
        const double reach = bond * static_cast<double>(step);
        plan.points.push_back(Point{flank.x + direction.x * reach, flank.y + direction.y * reach,
                                    flank.z + direction.z * reach});
    }
    return plan;
}

}  // namespace

int place_masked_beads(Double_list& chain, const std::vector<bool>& masked, double max_bond) {
    const std::size_t beads = chain.size();
    // With no bead with data there is no flank to start from, and plan_run relies on having one;
    // an empty chain also returns here.
    if (masked.size() != beads || std::find(masked.begin(), masked.end(), false) == masked.end()) return 0;
    const Spacing_rule rule = make_spacing_rule(min_bead_spacing, max_bond);
    const double bond = median_data_bond(chain, masked);
    Neighbour_cells cells(chain);
    // All beads with data go in before the first run is placed, so a run also avoids those further
    // along the chain.
    for (std::size_t i = 0; i < beads; ++i)
        if (!masked[i]) cells.add(i);
    int placed = 0;
    for (std::size_t first = 0; first < beads;) {
        if (!masked[first]) {
            ++first;
            continue;
        }
        std::size_t last = first;
        while (last + 1 < beads && masked[last + 1]) ++last;
        const Run_plan plan = plan_run(chain, masked, first, last, bond);
        if (place_run(chain, plan, rule, max_bond, cells)) {
            placed += static_cast<int>(plan.order.size());
        } else {
            // A run that failed keeps its old sites, and later runs must avoid them too.
            for (std::size_t bead : plan.order) cells.add(bead);
        }
        first = last + 1;
    }
    return placed;
}
