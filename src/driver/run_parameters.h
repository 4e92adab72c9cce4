#pragma once

#include <vector>

#include "chromlat/driver/options.h"
#include "chromlat/driver/run_plan.h"
#include "chromlat/output/run_record.h"

// The settings that shaped the structure, as the run used them, in the order of the option
// table: -res and the stages it selects, the cooling's -t, -cost, -d1 and -exclude, in two
// stages -e and -t2 or the refinement's settings, whether the targets were completed, and
// with -contacts -chrom, -balance and the alpha the conversion used (-alpha's, or the one -alpha
// auto chose). Options that change nothing are left out.
std::vector<Parameter_record> effective_parameters(const Options& options, const Run_plan& plan,
                                                   double contact_alpha);
