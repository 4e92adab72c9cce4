#pragma once

// What a caller of the library builds on: the bead chain, the Simulation with its engine,
// expansion and writers, the matrix readers and the contact smoothing. Every other header of
// the library is installed beside this one, included as the sources include it.
#include "engine/cost.h"
#include "input/read_correlation.h"
#include "input/read_correlation2.h"
#include "model/distance_matrix.h"
#include "model/double_list.h"
#include "model/node.h"
#include "model/simulation.h"
#include "targets/calculate_t1.h"
