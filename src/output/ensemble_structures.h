#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "chromlat/ensemble/structure_comparison.h"
#include "chromlat/output/structure_identity.h"

// The superposed runs of an ensemble as one multi-model mmCIF block (write_cif_models), the
// per-bead spread (RMSF) as B-factor, followed by a chromlat_ensemble loop: one row per model with
// its run, seed, cluster, whether it is the medoid, its RMSD to the medoid and whether it lies
// mirrored on it. beads names the bins; its fit errors are replaced by the spread. seeds: per run.
void write_ensemble_cif(std::ostream& out, const Structure_comparison& comparison, Bead_annotations beads,
                        const std::vector<std::uint32_t>& seeds);

// The same as multi-model PDB (MODEL/ENDMDL); the models must fit PDB's columns (the problem,
// else an empty text, from ensemble_pdb_problem).
void write_ensemble_pdb(std::ostream& out, const Structure_comparison& comparison, Bead_annotations beads);
std::string ensemble_pdb_problem(const Structure_comparison& comparison, const Bead_annotations& beads);

// The K x K table of least RMSD (over rotations and reflections), tab-separated: a header line
// "run" then the run numbers, one row per run, each number in the shortest form that reads back
// as the same double.
void write_rmsd_table(std::ostream& out, const Structure_comparison& comparison);
