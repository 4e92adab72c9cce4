#pragma once

#include <cstddef>
#include <vector>

#include "input/contact_matrix.h"

// How the structure files name a bead: one carbon "CA" atom of a "MET" residue in chain A,
// the same identity the console PDB has always used, so that viewers draw the chain as a
// C-alpha trace.
inline constexpr const char bead_atom_name[] = "CA";
inline constexpr const char bead_residue_name[] = "MET";
inline constexpr const char bead_element[] = "C";
inline constexpr const char bead_chain_id[] = "A";

// What a structure file holds for each bead besides its coordinates.
struct Bead_annotations {
    std::vector<long> residue_numbers;  // one per bead; the bead number 1..N or its bin
    std::vector<double> fit_errors;     // one per bead; NaN where the bead has no restrained pair
};

// Residue numbers 1..beads.
std::vector<long> bead_numbers(std::size_t beads);

// The number of each bin along its chromosome, from 1: its start over the bin size (the
// largest bin; a chromosome's last bin may be shorter), plus 1. Empty for no bins.
std::vector<long> bin_numbers(const std::vector<Genome_bin>& bins);
