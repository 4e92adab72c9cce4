/*
 * Builds two decay curves over the same groups of separations, one from given data means and one
 * from distances in the chain. Each group yields one point, both curves are then scaled by their
 * first point, and a slope is fitted to each on log axes. NaN stands for a missing value
 * throughout, and each step passes it on or leaves it out.
 */
#include "chromlat/scoring/contact_decay_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double groups_per_octave = 4.0;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The model's mean proxy over (evenly sampled) pairs of unmasked beads s apart.
double model_mean(const Double_list& chain, const Chain_genome& genome, std::size_t s, double alpha) {
    // Requires s below chain.size(), or the unsigned difference wraps; the caller's loop stays
    // below the chain's size.
    const std::size_t pairs = chain.size() - s;
    // The division rounds down: 5000 pairs give a stride of 4, which visits 1250 of them.
    const std::size_t stride = std::max<std::size_t>(1, pairs / decay_pairs_per_separation);
    double sum = 0.0;
    std::size_t counted = 0;
    for (std::size_t i = 0; i < pairs; i += stride) {
        if (is_masked(genome, i) || is_masked(genome, i + s)) continue;
        const double d = std::sqrt(squared_distance(chain.point(i), chain.point(i + s)));
        // Coinciding beads are left out, since a zero distance to a negative power would make the
        // whole mean infinite.
        if (!(d > 0.0)) continue;
        sum += std::pow(d, -alpha);
        ++counted;
    }
    return counted > 0 ? sum / static_cast<double>(counted) : nan;
}

double mean_of_finite(const std::vector<double>& values) {
    double sum = 0.0;
    std::size_t count = 0;
    for (double value : values)
        if (std::isfinite(value)) sum += value, ++count;
    return count > 0 ? sum / static_cast<double>(count) : nan;
}

double log_slope(const std::vector<Decay_point>& points, double Decay_point::*curve) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
    for (const Decay_point& point : points) {
        const double value = point.*curve;
        // Both curves must be positive whichever one is fitted, so the two slopes rest on the same
        // points and can be compared.
        if (!(value > 0.0) || !(point.data > 0.0) || !(point.model > 0.0)) continue;
        const double x = std::log10(point.separation), y = std::log10(value);
        sx += x, sy += y, sxx += x * x, sxy += x * y, n += 1;
    }
    const double spread = n * sxx - sx * sx;
    return n >= 2 && spread > 0.0 ? (n * sxy - sx * sy) / spread : nan;
}

void normalise(std::vector<Decay_point>& points, double Decay_point::*curve) {
    // Copied before the loop, which overwrites the first point too. If it is not positive, the
    // whole curve becomes NaN and so does its slope.
    const double first = points.empty() ? nan : points.front().*curve;
    for (Decay_point& point : points) point.*curve = first > 0.0 ? point.*curve / first : nan;
}

}  // namespace

Contact_decay contact_decay_of(const Double_list& chain, const Chain_genome& genome,
                               const std::vector<double>& data_means, double alpha) {
    Contact_decay decay;
    decay.alpha = alpha;
    const std::size_t n = std::min(chain.size(), data_means.size());
    std::size_t from = 1;
    for (int group = 1; from < n; ++group) {
        const auto edge = static_cast<std::size_t>(std::lround(std::pow(2.0, group / groups_per_octave)));
        // Rounded edges repeat at short separations and are skipped: groups 1 and 2 both round to
        // 1, group 3 gives 2 and so the first point 1..1. The first group with two separations is
        // 8..9, from edge 10.
        if (edge <= from) continue;
        const std::size_t to = std::min(edge, n) - 1;
        std::vector<double> data, model;
        for (std::size_t s = from; s <= to; ++s) {
            data.push_back(data_means[s]);
            model.push_back(model_mean(chain, genome, s, alpha));
        }
        decay.points.push_back({from, to, std::sqrt(static_cast<double>(from) * static_cast<double>(to)),
                                mean_of_finite(data), mean_of_finite(model)});
        from = to + 1;
    }
    normalise(decay.points, &Decay_point::data);
    normalise(decay.points, &Decay_point::model);
    decay.data_slope = log_slope(decay.points, &Decay_point::data);
    decay.model_slope = log_slope(decay.points, &Decay_point::model);
    return decay;
}
