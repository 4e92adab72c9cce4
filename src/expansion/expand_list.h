#pragma once

#include <ostream>

#include "model/simulation.h"

// Turns the annealed coarse chain into the high-resolution chain; progress goes to out.
void expand_coarse_chain(Simulation& simulation, double resolution, std::ostream& out);
