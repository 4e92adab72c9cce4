#pragma once

#include <ostream>

#include "model/double_list.h"
#include "output/structure_identity.h"

// The chain as an mmCIF data block: one atom_site row per bead (label_seq_id the bead
// number, auth_seq_id the residue number, B_iso_or_equiv the fit error or 0 for none,
// coordinates in the shortest form that reads back exactly), and a struct_conn row for
// every pair of consecutive beads. No size limit.
void write_cif(std::ostream& out, const Double_list& chain, const Bead_annotations& beads);
