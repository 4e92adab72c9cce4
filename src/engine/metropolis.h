#pragma once

#include <cstdint>

// The Metropolis rule of a step: a cost change delta <= 0 is kept without a draw; a rise is kept
// when exp(-delta / temperature) > u, with u = m / 1e6 in single precision and m a draw mod 1e6.
// A NaN delta fails both tests and is undone.

double uniform_of_draw(std::uint32_t draw);
bool keeps_rise(double delta, double temperature, double u);

enum class Rise_decision { keep, undo, open };

// What keeps_rise(x, temperature, u) gives for every x in [low, high], 0 < low <= high, when it
// gives the same for all of them whatever exp's rounding, up to a relative error of 2^-32; open
// when that cannot be told without the exact x.
Rise_decision decide_rise_range(double low, double high, double temperature, double u);
