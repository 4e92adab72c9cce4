#pragma once

#include "chromlat/model/distance_matrix.h"

// Gaussian smoothing of a contact matrix: every non-contact pair gets the capped sum of
// exp(-(squared index distance) / width) over all contacts.
DistanceMatrix calculate_t1(double n, const DistanceMatrix& contacts, double width);
