#include "chromlat/engine/embedded_start.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_set>

#include "chromlat/engine/continuous_finish.h"
#include "chromlat/engine/placement_rules.h"
#include "chromlat/targets/classical_scaling.h"

namespace {

// Rounds of the weighted stress majorization that take the scaled embedding towards the one-bead
// cost's own fit before it is placed: at 2,500 coarse beads 30 rounds fit the targets as well as
// the whole cooling does (Spearman 0.993), the classical scaling alone 0.987.
constexpr int stress_rounds = 30;

// Sites tried around a bead's aimed point before the whole reach of its bond is searched.
constexpr int search_radius = 3;                 // lattice units per axis
constexpr int widest_fallback = 16;              // lattice units: the bond reach searched at most
constexpr long coordinate_span = 1L << 21;       // lattice sites per axis a site key holds
const double aim_margin = std::sqrt(3.0) / 2.0;  // the farthest a site is from the point it rounds

using Offset = std::array<int, 3>;

// The offsets of a cube of the given half width, nearest first (ties in a fixed order).
std::vector<Offset> offsets_by_distance(int half_width) {
    std::vector<Offset> offsets;
    for (int x = -half_width; x <= half_width; ++x)
        for (int y = -half_width; y <= half_width; ++y)
            for (int z = -half_width; z <= half_width; ++z) offsets.push_back({x, y, z});
    std::stable_sort(offsets.begin(), offsets.end(), [](const Offset& a, const Offset& b) {
        return a[0] * a[0] + a[1] * a[1] + a[2] * a[2] < b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
    });
    return offsets;
}

double squared_norm(const Offset& o) { return static_cast<double>(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]); }

// The placed beads' sites, and which offsets from a placed bead the spacing forbids.
struct Occupancy {
    long edge;
    std::unordered_set<std::uint64_t> sites;
    std::vector<Offset> forbidden;

    Occupancy(const Spacing_rule& rule, long lattice_edge) : edge(lattice_edge) {
        const int reach = static_cast<int>(std::ceil(std::max(rule.min_spacing.limit, rule.forbidden.limit)));
        for (const Offset& o : offsets_by_distance(reach))
            if (too_close(rule, squared_norm(o))) forbidden.push_back(o);
    }
    bool inside(long x, long y, long z) const {
        return x >= 0 && y >= 0 && z >= 0 && x < edge && y < edge && z < edge;
    }
    static std::uint64_t key(long x, long y, long z) {
        return static_cast<std::uint64_t>(x) << 42 | static_cast<std::uint64_t>(y) << 21 |
               static_cast<std::uint64_t>(z);
    }
    bool free(long x, long y, long z) const {
        for (const Offset& o : forbidden) {
            const long a = x + o[0], b = y + o[1], c = z + o[2];
            if (inside(a, b, c) && sites.count(key(a, b, c)) != 0) return false;
        }
        return true;
    }
};

struct Site {
    long x, y, z;
};

// Whether a bead may stand at site: inside, spaced from every placed bead, bonded to the one before.
bool legal(const Occupancy& occupancy, const Spacing_rule& rule, const Site& site, const Point* before) {
    if (!occupancy.inside(site.x, site.y, site.z)) return false;
    if (before != nullptr) {
        const double dx = static_cast<double>(site.x) - before->x,
                     dy = static_cast<double>(site.y) - before->y,
                     dz = static_cast<double>(site.z) - before->z;
        if (bond_broken(rule, dx * dx + dy * dy + dz * dz)) return false;
    }
    return occupancy.free(site.x, site.y, site.z);
}

// The aimed point pulled towards the bead before until a site it rounds to keeps the bond.
Point aim_within_reach(const Point& point, const Point* before, double bond_limit) {
    if (before == nullptr) return point;
    const double dx = point.x - before->x, dy = point.y - before->y, dz = point.z - before->z;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double reach = std::max(0.0, bond_limit - aim_margin);
    if (!(length > reach)) return point;
    const double share = reach / length;
    return Point{before->x + share * dx, before->y + share * dy, before->z + share * dz};
}

// The legal site nearest the point among those around it, else the nearest within the bond's
// reach of the bead before; false when there is none.
bool nearest_legal_site(const Occupancy& occupancy, const Spacing_rule& rule, const Point& point,
                        const Point* before, Site& found) {
    static const std::vector<Offset> around = offsets_by_distance(search_radius);
    const Site centre{std::lround(point.x), std::lround(point.y), std::lround(point.z)};
    for (const Offset& o : around) {
        const Site site{centre.x + o[0], centre.y + o[1], centre.z + o[2]};
        if (legal(occupancy, rule, site, before)) return found = site, true;
    }
    if (before == nullptr) return false;
    const int reach = static_cast<int>(std::ceil(std::min(rule.max_bond.limit, double{widest_fallback})));
    const Site from{std::lround(before->x), std::lround(before->y), std::lround(before->z)};
    double best = INFINITY;
    for (const Offset& o : offsets_by_distance(reach)) {
        const Site site{from.x + o[0], from.y + o[1], from.z + o[2]};
        const double dx = static_cast<double>(site.x) - point.x, dy = static_cast<double>(site.y) - point.y,
                     dz = static_cast<double>(site.z) - point.z;
        const double squared = dx * dx + dy * dy + dz * dz;
        if (squared < best && legal(occupancy, rule, site, before)) best = squared, found = site;
    }
    return best < INFINITY;
}

// The points moved by rounds of the continuous finish's majorization, which weighs each pair by
// t^-2 as the one-bead cost does.
void fit_to_targets(std::vector<Point>& points, const Target_block& targets, int threads) {
    Double_list chain;
    chain.reserve(points.size());
    for (const Point& p : points) chain.append_node(p.x, p.y, p.z);
    Finish_settings settings;
    settings.max_rounds = stress_rounds;
    settings.pair_budget = INFINITY;
    settings.threads = threads;
    finish_chain(chain, targets, settings);
    for (std::size_t i = 0; i < points.size(); ++i) points[i] = chain.point(i);
}

// The points of every bead of the chain: the embedded beads' own, and each free bead's on the line
// between the nearest embedded beads on either side (that of the one side at an end).
std::vector<Point> with_free_beads(const std::vector<Point>& embedded, const std::vector<std::size_t>& beads,
                                   std::size_t bead_count) {
    std::vector<Point> points(bead_count);
    std::size_t next = 0;  // the first embedded bead at or after i
    for (std::size_t i = 0; i < bead_count; ++i) {
        while (next < beads.size() && beads[next] < i) ++next;
        if (next < beads.size() && beads[next] == i) {
            points[i] = embedded[next];
        } else if (next == 0 || next == beads.size()) {
            points[i] = embedded[next == 0 ? 0 : beads.size() - 1];
        } else {
            const Point a = embedded[next - 1], b = embedded[next];
            const double share =
                static_cast<double>(i - beads[next - 1]) / static_cast<double>(beads[next] - beads[next - 1]);
            points[i] = {a.x + share * (b.x - a.x), a.y + share * (b.y - a.y), a.z + share * (b.z - a.z)};
        }
    }
    return points;
}

// Moves the points' centre to the lattice's; false when they do not fit inside it.
bool centre_on_lattice(std::vector<Point>& points, long edge) {
    Point low{INFINITY, INFINITY, INFINITY}, high{-INFINITY, -INFINITY, -INFINITY};
    for (const Point& p : points) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    const double middle = 0.5 * static_cast<double>(edge - 1);
    const Point shift{middle - 0.5 * (low.x + high.x), middle - 0.5 * (low.y + high.y),
                      middle - 0.5 * (low.z + high.z)};
    const double widest = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
    if (!(widest + 2.0 * search_radius < static_cast<double>(edge))) return false;
    for (Point& p : points) p = {p.x + shift.x, p.y + shift.y, p.z + shift.z};
    return true;
}

}  // namespace

std::optional<std::vector<std::size_t>> embedded_beads(const Target_block& targets, int bead_count) {
    const std::size_t n = bead_count > 0 ? static_cast<std::size_t>(bead_count) : 0;
    if (targets.band_width() != 0 || targets.rows() < n || targets.columns() < n) return std::nullopt;
    std::vector<std::size_t> beads;
    for (std::size_t i = 0; i < n; ++i) {
        const double* row = targets.row(i);
        for (std::size_t j = 0; j < n; ++j)
            if (j != i && (row[j] > 0.0 || std::isnan(row[j]))) {
                beads.push_back(i);
                break;
            }
    }
    if (beads.size() < 2) return std::nullopt;
    for (std::size_t i : beads) {
        const double* row = targets.row(i);
        for (std::size_t j : beads)
            if (j != i && !(row[j] > 0.0 && std::isfinite(row[j]))) return std::nullopt;
    }
    return beads;
}

double fitted_scale(const std::vector<Point>& points, const Target_block& targets, int threads) {
    const std::size_t n = points.size();
    std::vector<double> ratios(n, 0.0), squares(n, 0.0);
    each_row_share(n, threads, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            const double* row = targets.row(i);
            for (std::size_t j = i + 1; j < n; ++j) {
                if (!(row[j] > 0.0)) continue;
                const double dx = points[i].x - points[j].x, dy = points[i].y - points[j].y,
                             dz = points[i].z - points[j].z;
                const double ratio = std::sqrt(dx * dx + dy * dy + dz * dz) / row[j];
                ratios[i] += ratio;
                squares[i] += ratio * ratio;
            }
        }
    });
    double ratio_sum = 0.0, square_sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) ratio_sum += ratios[i], square_sum += squares[i];
    return ratio_sum / square_sum;
}

void rotate_by_draw(Simulation& simulation, std::vector<Point>& points) {
    // A uniform unit quaternion from three uniform numbers (Shoemake).
    const double u1 = simulation.draw() * 0x1p-32, u2 = simulation.draw() * 0x1p-32,
                 u3 = simulation.draw() * 0x1p-32;
    const double a = std::sqrt(1.0 - u1), b = std::sqrt(u1);
    const double w = a * std::sin(2.0 * M_PI * u2), x = a * std::cos(2.0 * M_PI * u2),
                 y = b * std::sin(2.0 * M_PI * u3), z = b * std::cos(2.0 * M_PI * u3);
    const double m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    for (Point& p : points)
        p = {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z, m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z,
             m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z};
}

bool place_on_lattice(Simulation& simulation, const std::vector<Point>& points) {
    const long edge = simulation.lattice_size;
    Double_list& chain = simulation.chain;
    chain = Double_list();
    if (edge <= 0 || edge >= coordinate_span) return false;
    const Spacing_rule rule = make_spacing_rule(simulation.min_distance, simulation.move_bond_limit);
    Occupancy occupancy(rule, edge);
    chain.reserve(points.size());
    Point before{};
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point* bonded = i == 0 ? nullptr : &before;
        Site site{};
        if (!nearest_legal_site(occupancy, rule, aim_within_reach(points[i], bonded, rule.max_bond.limit),
                                bonded, site)) {
            chain.clear();
            return false;
        }
        occupancy.sites.insert(Occupancy::key(site.x, site.y, site.z));
        before = Point{static_cast<double>(site.x), static_cast<double>(site.y), static_cast<double>(site.z)};
        chain.append_node(before.x, before.y, before.z);
    }
    if (simulation.chain_exclusion.active())
        simulation.chain_exclusion.reset(simulation.chain_exclusion.radius(), chain);
    return true;
}

bool embed_coarse_chain(Simulation& simulation, int threads, std::ostream& out) {
    const Target_block& targets = simulation.targets_of(coarse_stage);
    const std::optional<std::vector<std::size_t>> beads = embedded_beads(targets, simulation.bead_count);
    if (!beads) return false;
    std::vector<Point> points =
        with_free_beads(classical_scaling(
                            *beads, [&targets](std::size_t i) { return targets.row(i); }, threads),
                        *beads, static_cast<std::size_t>(simulation.bead_count));
    const double scale = fitted_scale(points, targets, threads);
    if (!(scale > 0.0 && std::isfinite(scale))) return false;
    for (Point& p : points) p = {scale * p.x, scale * p.y, scale * p.z};
    fit_to_targets(points, targets, threads);
    rotate_by_draw(simulation, points);
    if (!centre_on_lattice(points, simulation.lattice_size) || !place_on_lattice(simulation, points))
        return false;
    out << "Initial chain: the classical scaling of the targets, scaled by " << scale << ", fitted by "
        << stress_rounds << " rounds of stress majorization and placed on the lattice." << std::endl;
    return true;
}
