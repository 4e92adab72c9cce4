#pragma once

#include <string>

#include "model/distance_matrix.h"

// Reads a square target distance matrix, one row per line; ends the process with a message
// naming the file on any fault.
DistanceMatrix read_correlation2(const std::string& path);

class Line_reader;

// The same from lines already opened; path names the file in messages.
DistanceMatrix read_matrix_rows(Line_reader& reader, const std::string& path);
