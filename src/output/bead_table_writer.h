#pragma once

#include <ostream>

#include "chromlat/model/double_list.h"
#include "chromlat/output/structure_identity.h"

// The -table file: a header line "chrom\tstart\tend\tx\ty\tz\tmasked\tfit_error", then one
// tab-separated line per bead in chain order, for notebooks and genome browsers. Without bins
// the chrom is "." and bead k spans start k - 1 to end k; masked is yes or no; coordinates and
// fit errors in the shortest form that reads back exactly (the run passes the chain as its -o
// file carries it, see written_chain); fit_error nan for a bead without a restrained pair.
void write_bead_table(std::ostream& out, const Double_list& chain, const Bead_annotations& beads);
