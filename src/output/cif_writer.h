#pragma once

#include <ostream>
#include <vector>

#include "chromlat/model/double_list.h"
#include "chromlat/output/structure_identity.h"
#include "chromlat/scoring/superposition.h"

// The chain as an mmCIF data block: the program in software, the region in the entity's
// description, one atom_site row per bead (label_seq_id the bead number, auth_seq_id the
// residue number, occupancy 0 for a masked bead, B_iso_or_equiv the fit error or 0 for none,
// coordinates in the shortest form that reads back exactly), a struct_conn row for every pair
// of consecutive beads, and where the input tells them the chromosome and bin size
// (chromlat_model) and each bead's bin and mask (a chromlat_bead row per bead, id the bead
// number). No size limit.
void write_cif(std::ostream& out, const Double_list& chain, const Bead_annotations& beads);

// The same block holding several models of one chain, atom_site rows numbered on through them and
// pdbx_PDB_model_num the model (1..); the bonds and the beads' bins are written once, as they are
// the same in every model. The B_iso_or_equiv column holds beads.fit_errors.
void write_cif_models(std::ostream& out, const std::vector<Bead_coordinates>& models,
                      const Bead_annotations& beads);
