#pragma once

#include <cstdint>

#include "chromlat/driver/options.h"
#include "chromlat/input/genome_region.h"
#include "chromlat/input/weight_choice.h"

// Base pairs in a megabase, the unit of -res.
inline constexpr double base_pairs_per_mb = 1e6;

// With -contacts from a file that knows its bin size (a cooler, a BG2 file), that size is the resolution of
// the run: it becomes options.resolution, so that the stages (without -stages) and every line
// of the transcript follow it. A -res that says otherwise is refused with both sizes, exit
// status 1. Text contacts keep -res as their bin size; -i runs are left as they are.
void settle_contact_scale(Options& options);

// The bin size of the run in base pairs: the -res value, or the file's once settled.
std::int64_t bin_size_bp(const Options& options);

// The part of the contacts a run reads (-chrom; the file's only chromosome without it) and the
// file's weights it balances them by (-weight).
Genome_region contact_region(const Options& options);
Weight_choice contact_weights(const Options& options);
