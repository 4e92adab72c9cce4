#pragma once

// What a caller of the library builds on: the bead chain, the Simulation with its engine,
// expansion and writers, the matrix readers and the contact smoothing. Every other header of
// the library is installed beside this one, included as the sources include it.
#include "chromlat/engine/cost.h"
#include "chromlat/input/read_correlation.h"
#include "chromlat/input/read_correlation2.h"
#include "chromlat/model/distance_matrix.h"
#include "chromlat/model/double_list.h"
#include "chromlat/model/node.h"
#include "chromlat/model/simulation.h"
#include "chromlat/targets/calculate_t1.h"
