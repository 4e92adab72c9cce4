#pragma once

#include <ostream>
#include <string>

// How a coordinate file writes its numbers: a lattice chain as the stream prints a double (its
// whole numbers without a decimal point), a chain fitted off the lattice with three decimals.
enum class Coordinate_style { lattice, decimals };

// The three right-justified coordinate fields shared by the coarse file, its console fallback
// and the PDB records: 8 characters each, or with decimals 10 characters of three decimals. A
// longer value widens its field; nothing is cut.
void write_coordinate_fields(std::ostream& out, double x, double y, double z,
                             Coordinate_style style = Coordinate_style::lattice);

// One coordinate as a coordinate file of that style writes it, with no field width.
void write_coordinate(std::ostream& out, double value, Coordinate_style style);

// A number in the shortest form that reads back as the same double.
std::string round_trip_text(double value);
