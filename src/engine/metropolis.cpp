#include "chromlat/engine/metropolis.h"

#include <cmath>

namespace {

constexpr double exp_margin = 0x1p-30;         // covers exp's error and the roundings of the tests
constexpr double underflow_argument = -700.0;  // exp above it is normal, below it under 1e-304

}  // namespace

double uniform_of_draw(std::uint32_t draw) { return static_cast<float>(draw % 1000000u) / 1000000.0f; }

bool keeps_rise(double delta, double temperature, double u) { return std::exp(-delta / temperature) > u; }

Rise_decision decide_rise_range(double low, double high, double temperature, double u) {
    if (!(temperature > 0.0) || !(low > 0.0) || !(high >= low)) return Rise_decision::open;
    // Division rounds monotonically, so every -x / temperature lies in [most, least].
    const double most = -high / temperature;
    const double least = -low / temperature;
    // The smallest u above 0 is 1e-6, far above exp of anything under the underflow argument.
    if (u > 0.0 && least < underflow_argument) return Rise_decision::undo;
    if (!(most >= underflow_argument)) return Rise_decision::open;
    // exp is within exp_margin of e^a, and e^a rises with a: the ends of the range bound p.
    if (std::exp(least) * (1.0 + exp_margin) <= u) return Rise_decision::undo;
    if (std::exp(most) * (1.0 - exp_margin) > u) return Rise_decision::keep;
    return Rise_decision::open;
}
