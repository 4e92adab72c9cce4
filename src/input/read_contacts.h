#pragma once

#include <cstdint>
#include <string>

#include "chromlat/input/contact_matrix.h"
#include "chromlat/input/memory_fit.h"
#include "chromlat/input/weight_choice.h"

// The contacts a -contacts value names: a Juicer .hic file (its magic, "file.hic" or
// "file.hic::/resolutions/N"), a cooler file (HDF5 signature, or a URI with a group) or a text
// contact file (see contact_text_reader.h), also from standard input ("-") or a pipe.
// chrom is the -chrom value, empty when it is not given; it selects a chromosome or region of a
// cooler or a BG2 file and is refused for the other text forms. pairs_bin_size: the bin size in
// base pairs (-res) read pairs are counted in, 0 when none is given. weights picks a cooler's
// weight column; a text file, which has none, is refused when one is given.
Contact_matrix read_contacts(const std::string& path, const std::string& chrom, const Run_shape& shape = {},
                             std::int64_t pairs_bin_size = 0, const Weight_choice& weights = {});

// The bin size in base pairs the contacts name themselves (a .hic file, a cooler, a BG2 file), 0 when they
// name none (pair lists and dense matrices). A pipe is not used up: its reading goes on from its
// start.
std::int64_t contact_bin_size(const std::string& path);

// Whether the contacts of path come with the genomic bins of their rows (a cooler and a BG2
// file do; pair lists and dense matrices do not), so that a bead -> bin table can be written.
bool contacts_name_their_bins(const std::string& path);

// Ends the process when -weight names weights for a file that holds none (a text contact file).
void check_no_weights_given(const std::string& path, const Weight_choice& weights);
