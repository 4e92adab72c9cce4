#include "model/simulation.h"

void Simulation::expand_list(double) {}  // placeholder
