#pragma once

#include <ostream>

#include "model/double_list.h"

// Writes the high-resolution chain, one line per bead: the 0-based index, eight blanks,
// then x, y and z separated by one blank; each line is flushed.
void write_fine_chain(std::ostream& out, const Double_list& fine_chain);
