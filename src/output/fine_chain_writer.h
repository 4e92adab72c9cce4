#pragma once

#include <ostream>
#include <string>

#include "chromlat/model/double_list.h"
#include "chromlat/model/simulation.h"

// Writes the high-resolution chain, one line per bead: the 0-based index, eight blanks,
// then x, y and z separated by one blank; each line is flushed.
void write_fine_chain(std::ostream& out, const Double_list& fine_chain);

// Writes the high-resolution file; when it cannot be opened or written, says so and writes
// the lines to the console instead, so the work is not lost. Returns whether the file was
// written.
bool write_high_resolution(const Simulation& simulation, const std::string& path, std::ostream& console);
