#include "chromlat/engine/continuous_finish.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "chromlat/ensemble/run_pool.h"

namespace {

constexpr std::size_t beads_per_share = 64;
constexpr int step_halvings = 4;  // a round that still raises the stress at 1/16 of its step ends the finish
// The constraints are met with this room, so that rounding the coordinates cannot break them.
constexpr double constraint_margin = 4 * finish_coordinate_step;

struct Coordinates {
    std::vector<double> x, y, z;
};

Coordinates coordinates_of(const Double_list& chain) {
    return Coordinates{chain.x_values(), chain.y_values(), chain.z_values()};
}

// The columns of row i that may hold a restraint: every column, or the band around i.
struct Columns {
    std::size_t first;
    std::size_t end;
};

Columns columns_of(const Target_block& targets, std::size_t i, std::size_t beads) {
    const std::size_t width = targets.band_width();
    const std::size_t end = std::min(beads, targets.columns());
    if (width == 0) return Columns{0, end};
    return Columns{i > width ? i - width : 0, std::min(end, i + width + 1)};
}

double pair_weight(double target, double power) {
    return power == 2.0 ? 1.0 / (target * target) : std::pow(target, -power);
}

// Where the majorizing function puts bead i, sum_j w (x_j + t (x_i - x_j) / d) / sum_j w, and
// the stress of its row where the chain stands.
double majorized_point(const Coordinates& at, const Target_block& targets, std::size_t i, double power,
                       Coordinates& goal) {
    const Columns span = columns_of(targets, i, at.x.size());
    const double* row = targets.row(i);
    double sx = 0.0, sy = 0.0, sz = 0.0, total = 0.0, stress = 0.0;
    for (std::size_t j = span.first; j < span.end; ++j) {
        const double target = row[j];
        if (j == i || !(target > 0.0)) continue;
        const double w = pair_weight(target, power);
        const double dx = at.x[i] - at.x[j], dy = at.y[i] - at.y[j], dz = at.z[i] - at.z[j];
        const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        const double ratio = distance > 0.0 ? target / distance : 0.0;
        sx += w * (at.x[j] + ratio * dx);
        sy += w * (at.y[j] + ratio * dy);
        sz += w * (at.z[j] + ratio * dz);
        total += w;
        stress += w * (distance - target) * (distance - target);
    }
    goal.x[i] = total > 0.0 ? sx / total : at.x[i];
    goal.y[i] = total > 0.0 ? sy / total : at.y[i];
    goal.z[i] = total > 0.0 ? sz / total : at.z[i];
    return stress;
}

// The chain's majorized goal and its stress where it stands, in one pass over its pairs. The rows'
// stresses are summed in order, whatever the threads, so that the sum is the same on any.
struct Majorized {
    Coordinates goal;
    double stress = 0.0;
};

Majorized majorized(const Coordinates& at, const Target_block& targets, const Finish_settings& settings) {
    Majorized result{at, 0.0};
    std::vector<double> rows(at.x.size(), 0.0);
    run_in_shares(at.x.size(), beads_per_share, settings.threads, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i)
            rows[i] = majorized_point(at, targets, i, settings.weight_power, result.goal);
    });
    for (double value : rows) result.stress += value;
    return result;
}

Coordinates stepped(const Coordinates& from, const Coordinates& to, double step) {
    Coordinates result = from;
    for (std::size_t i = 0; i < from.x.size(); ++i) {
        result.x[i] += step * (to.x[i] - from.x[i]);
        result.y[i] += step * (to.y[i] - from.y[i]);
        result.z[i] += step * (to.z[i] - from.z[i]);
    }
    return result;
}

double bead_distance(const Coordinates& at, std::size_t i, std::size_t j) {
    const double dx = at.x[i] - at.x[j], dy = at.y[i] - at.y[j], dz = at.z[i] - at.z[j];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The longest each bond may become: the limit less the margin, or for a bond the chain brought
// longer than that (the lattice moves allow a bond of exactly -d1), its own length, so that one
// such bond does not keep every round of the whole chain.
std::vector<double> bond_limits(const Coordinates& start, const Finish_settings& settings, double margin) {
    std::vector<double> limits(start.x.size() > 0 ? start.x.size() - 1 : 0, settings.max_bond - margin);
    for (std::size_t i = 0; i < limits.size(); ++i)
        limits[i] = std::max(limits[i], bead_distance(start, i, i + 1));
    return limits;
}

// Whether every bond and every pair keeps the settings' limits, with the margin.
bool keeps_constraints(const Coordinates& at, const Finish_settings& settings,
                       const std::vector<double>& bonds, double margin) {
    const std::size_t beads = at.x.size();
    if (settings.max_bond > 0.0)
        for (std::size_t i = 0; i + 1 < beads; ++i)
            if (bead_distance(at, i, i + 1) > bonds[i]) return false;
    if (settings.exclusion_radius <= 0.0) return true;
    std::vector<unsigned char> clear(beads, 1);
    run_in_shares(beads, beads_per_share, settings.threads, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i)
            for (std::size_t j = i + 1; j < beads && clear[i]; ++j)
                if (bead_distance(at, i, j) < settings.exclusion_radius + margin) clear[i] = 0;
    });
    return std::all_of(clear.begin(), clear.end(), [](unsigned char c) { return c != 0; });
}

// The round's chain: the majorized goal, or a shorter step towards it, that keeps the
// constraints and lowers the stress; false when none does.
bool next_round(Coordinates& at, Majorized& here, const Target_block& targets,
                const Finish_settings& settings, const std::vector<double>& bonds) {
    double step = 1.0;
    for (int halving = 0; halving <= step_halvings; ++halving, step /= 2) {
        Coordinates trial = stepped(at, here.goal, step);
        if (!keeps_constraints(trial, settings, bonds, constraint_margin)) continue;
        Majorized there = majorized(trial, targets, settings);
        if (!(there.stress < here.stress)) continue;
        at = std::move(trial);
        here = std::move(there);
        return true;
    }
    return false;
}

// The rounds the pair budget allows for the chain's restrained span of columns.
int round_limit(const Target_block& targets, std::size_t beads, const Finish_settings& settings) {
    double terms = 0.0;
    for (std::size_t i = 0; i < beads; ++i) {
        const Columns span = columns_of(targets, i, beads);
        terms += static_cast<double>(span.end - span.first);
    }
    const double allowed = terms > 0.0 ? settings.pair_budget / terms : settings.max_rounds;
    return static_cast<int>(
        std::clamp(allowed, static_cast<double>(std::min(settings.min_rounds, settings.max_rounds)),
                   static_cast<double>(settings.max_rounds)));
}

// Dividing the whole number of steps, not multiplying by the step, gives 7390.8 rather than
// 7390.799999999999.
double rounded(double value) { return std::round(value * finish_steps_per_unit) / finish_steps_per_unit; }

}  // namespace

double weighted_stress(const Double_list& chain, const Target_block& targets, double weight_power) {
    Finish_settings settings;
    settings.weight_power = weight_power;
    return majorized(coordinates_of(chain), targets, settings).stress;
}

Finish_outcome finish_chain(Double_list& chain, const Target_block& targets,
                            const Finish_settings& settings) {
    Coordinates at = coordinates_of(chain);
    Majorized here = majorized(at, targets, settings);
    Finish_outcome outcome;
    outcome.start_stress = here.stress;
    const int limit = round_limit(targets, at.x.size(), settings);
    const std::vector<double> bonds = bond_limits(at, settings, constraint_margin);
    while (outcome.rounds < limit) {
        const double before = here.stress;
        if (!next_round(at, here, targets, settings, bonds)) break;
        ++outcome.rounds;
        if (before - here.stress <= settings.tolerance * before) break;
    }
    // Rounded even when no round was kept: a chain handed over off the lattice is written with
    // the step's decimals, and every writer must give the numbers the chain holds.
    for (std::size_t i = 0; i < at.x.size(); ++i)
        chain.set_value(static_cast<double>(i + 1), rounded(at.x[i]), rounded(at.y[i]), rounded(at.z[i]));
    outcome.end_stress = weighted_stress(chain, targets, settings.weight_power);
    return outcome;
}
