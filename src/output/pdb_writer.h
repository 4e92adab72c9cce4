#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "chromlat/model/double_list.h"
#include "chromlat/output/structure_identity.h"
#include "chromlat/scoring/superposition.h"

// Why these residue numbers do not fit the fixed columns of PDB (5-digit serials, 4-digit
// residue numbers), or an empty text. Known before the annealing, so checked before it.
std::string pdb_numbering_problem(const std::vector<long>& residue_numbers);

// Why the chain does not fit the fixed columns of PDB (the above, or a coordinate beyond
// the 8.3f columns), or an empty text. Such a chain is never written as PDB.
std::string pdb_column_problem(const Double_list& chain, const Bead_annotations& beads);

// REMARK 250 lines (the program, and where the input tells it the chromosome, region, bin size
// and masked beads), one ATOM record per bead (serial and residue number from 1, occupancy 0.00
// for a masked bead and 1.00 otherwise, B-factor the bead's fit error with 0.00 for none, cut to
// 999.99), CONECT records joining consecutive beads, TER and END. The chain must have passed
// pdb_column_problem.
void write_pdb(std::ostream& out, const Double_list& chain, const Bead_annotations& beads);

// pdb_column_problem for several models of one chain.
std::string pdb_models_problem(const std::vector<Bead_coordinates>& models, const Bead_annotations& beads);

// The same file holding several models of one chain: the remarks, then per model MODEL n, its ATOM
// records (serials from 1 in each) and TER, and ENDMDL; the CONECT records once, after the last
// model, as they are the same in every one. The models must have passed pdb_models_problem.
void write_pdb_models(std::ostream& out, const std::vector<Bead_coordinates>& models,
                      const Bead_annotations& beads);
