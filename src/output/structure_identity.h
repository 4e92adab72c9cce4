#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "chromlat/model/chain_genome.h"

// How the structure files name a bead: one carbon "CA" atom of a "MET" residue in chain A,
// the same identity the console PDB has always used, so that viewers draw the chain as a
// C-alpha trace.
inline constexpr const char bead_atom_name[] = "CA";
inline constexpr const char bead_residue_name[] = "MET";
inline constexpr const char bead_element[] = "C";
inline constexpr const char bead_chain_id[] = "A";
inline constexpr const char program_name[] = "chromlat";

// What the files of a chain hold for each bead besides its coordinates.
struct Bead_annotations {
    std::vector<long> residue_numbers;  // one per bead; the bead number 1..N
    std::vector<double> fit_errors;     // one per bead; NaN where the bead has no restrained pair
    Chain_genome genome;                // the beads' bins and masks, where the input tells them
    std::string version;                // of the program that made the model; empty names none
};

// Residue numbers 1..beads.
std::vector<long> bead_numbers(std::size_t beads);
