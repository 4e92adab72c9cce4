#pragma once

#include <string>

#include "driver/options.h"

// The refusals of values an option cannot work with, each named in its row of the option
// table and run by check_options before any file is read. Each returns the message, or an
// empty text when the value is fine.

// -t: a temperature below 0, infinite or not a number never lets the cooling end.
std::string start_temperature_problem(const Options& options);

// -t2, two stages without -refine 1: the fine-tuning's fixed temperature, refused like -t.
std::string fine_temperature_problem(const Options& options);

// -d1: below the lattice spacing of the chain, 2, no bead can move.
std::string move_bond_limit_problem(const Options& options);

// -e, two stages only: 0, a negative value or one that is not a number puts the expanded
// chain on the origin, beyond the lattice or at nan.
std::string expansion_index_problem(const Options& options);
