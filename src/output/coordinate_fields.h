#pragma once

#include <ostream>
#include <string>

// The three right-justified 8-character coordinate fields shared by the coarse file, its
// console fallback and the PDB records. A longer value widens its field; nothing is cut.
void write_coordinate_fields(std::ostream& out, double x, double y, double z);

// A number in the shortest form that reads back as the same double.
std::string round_trip_text(double value);
