#include "model/simulation.h"

bool Simulation::rand_initialize() { return true; }  // placeholder
CandidateList Simulation::find_neighbours_init(const Double_list&) { return {}; }  // placeholder
