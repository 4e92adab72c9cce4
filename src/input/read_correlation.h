#pragma once

#include <string>

#include "chromlat/model/distance_matrix.h"

// Bins a list of genomic contacts (positions in base pairs) at a resolution in megabases
// into a symmetric 0/1 contact matrix.
DistanceMatrix read_correlation(double resolution, const std::string& path);
