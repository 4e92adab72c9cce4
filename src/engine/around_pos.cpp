/*
 * Gives an empty candidate list, whatever the arguments are.
 */
#include "model/simulation.h"

CandidateList Simulation::around_pos(int, int, int, double) { return {}; }  // placeholder
