#pragma once

#include <string>

#include "input/contact_matrix.h"

// The contacts a -contacts value names: a cooler file (HDF5 signature, or a URI with a group)
// or a text contact file (see contact_text_reader.h). chrom is the -chrom value, empty when it
// is not given; it selects a chromosome or region of a cooler and is refused for text input.
Contact_matrix read_contacts(const std::string& path, const std::string& chrom);

// Whether the contacts of path come with the genomic bins of their rows (a cooler does; the
// text forms name none), so that a bead -> bin table can be written.
bool contacts_name_their_bins(const std::string& path);
