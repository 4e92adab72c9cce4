#pragma once

#include <string>

#include "input/memory_fit.h"
#include "model/distance_matrix.h"

// Reads a square target distance matrix, one row per line; ends the process with a message
// naming the file on any fault. With a shape, the run's memory is checked as soon as the first
// row gives the matrix's size.
DistanceMatrix read_correlation2(const std::string& path, const Run_shape* shape = nullptr);

class Line_reader;

// The same from lines already opened; path names the file in messages.
DistanceMatrix read_matrix_rows(Line_reader& reader, const std::string& path,
                                const Run_shape* shape = nullptr);
