#pragma once

#include <ostream>
#include <string>

#include "chromlat/model/double_list.h"
#include "chromlat/model/simulation.h"
#include "chromlat/output/coordinate_fields.h"

// Writes the high-resolution chain, one line per bead: the 0-based index, eight blanks,
// then x, y and z separated by one blank; each line is flushed.
void write_fine_chain(std::ostream& out, const Double_list& fine_chain,
                      Coordinate_style style = Coordinate_style::lattice);

// Writes the high-resolution file; when it cannot be opened or written, says so and writes
// the lines to the console instead, so the work is not lost. Returns whether the file was
// written.
bool write_high_resolution(const Simulation& simulation, const std::string& path, std::ostream& console,
                           Coordinate_style style = Coordinate_style::lattice);

// The single-stage file as Simulation::print_list_to_file writes it (with its console
// fallbacks), in the given style.
bool write_coarse_chain(const Simulation& simulation, const char* path, std::ostream& console,
                        Coordinate_style style);
