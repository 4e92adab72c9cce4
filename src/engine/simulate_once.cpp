#include "model/simulation.h"

bool Simulation::simulate_once(int, int) { return false; }  // placeholder
