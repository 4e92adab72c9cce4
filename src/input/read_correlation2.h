#pragma once

#include <string>

#include "chromlat/input/memory_fit.h"
#include "chromlat/model/distance_matrix.h"

// Reads a square target distance matrix, one row per line; ends the process with a message
// naming the file on any fault.
DistanceMatrix read_correlation2(const std::string& path);

// The same for a run of this shape, whose memory is checked as soon as the first row gives the
// matrix's size.
DistanceMatrix read_correlation2_for_run(const std::string& path, const Run_shape& shape);

class Line_reader;

// What a token that is no number ("0x10", "1.2.3") does: -i reads up to it, as it always has,
// and names it when the matrix is refused; contact counts refuse it.
enum class Stray_tokens { read_up_to, refused };

// The same from lines already opened; path names the file in messages.
DistanceMatrix read_matrix_rows(Line_reader& reader, const std::string& path,
                                const Run_shape* shape = nullptr,
                                Stray_tokens strays = Stray_tokens::read_up_to);
