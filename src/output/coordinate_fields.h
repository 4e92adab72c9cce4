#pragma once

#include <ostream>
#include <string>

#include "chromlat/model/double_list.h"

// How a coordinate file writes its numbers: a lattice chain as the stream prints a double (its
// whole numbers without a decimal point, six significant digits), a chain fitted off the lattice
// with three decimals.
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

// The number a coordinate file of that style carries for value: what its text reads back as;
// on the lattice from a million on, where six digits would cut it, value itself.
double written_value(double value, Coordinate_style style);

// The chain with every coordinate as its coordinate file carries it, for the files and callers
// that give each number in full (the bead table, mmCIF, the Python module), so that they agree
// with the -o file: 107 rather than 106.99999999999999.
Double_list written_chain(const Double_list& chain, Coordinate_style style);
