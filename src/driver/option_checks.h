#pragma once

#include <string>

#include "chromlat/driver/options.h"
#include "chromlat/ensemble/ensemble_size.h"

// Every check of the options lives here. check_options tries them in one fixed order before
// any file is read; the first problem ends the run with its message and exit status 1: no
// -i (nor -contacts), -contacts with -i or -i2, -chrom without -contacts, a bad -balance,
// -alpha, -complete, -stages or -verbose, a -res that is not a number, no -i2 in the two-stage
// mode, an -exclude radius outside 0 to 2, a -refine other than 0 or 1, refinement settings
// out of range, a -seed that is not a number, then the values below.
void check_options(const Options& options);

// Refuses, with a message and exit status 1, -runs and -threads values the ensemble cannot take
// (the plan of the run reads them); checked once the stages are settled.
void check_ensemble_size(const Options& options);

// The refusals of single values, each returning the message or an empty text when the value
// is fine.

// -t: a temperature below 0, infinite or not a number never lets the cooling end.
std::string start_temperature_problem(const Options& options);

// -t2, two stages without -refine 1: the fine-tuning's fixed temperature, refused like -t.
std::string fine_temperature_problem(const Options& options);

// -d1: below the lattice spacing of the chain, 2, no bead can move.
std::string move_bond_limit_problem(const Options& options);

// -e, two stages only: 0, a negative value or one that is not a number puts the expanded
// chain on the origin, beyond the lattice or at nan.
std::string expansion_index_problem(const Options& options);
