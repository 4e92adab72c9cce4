#pragma once

#include "model/simulation.h"

// Turns the annealed coarse chain into the high-resolution chain.
void expand_coarse_chain(Simulation& simulation, double resolution);
