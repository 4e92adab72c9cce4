#include "model/simulation.h"

bool Simulation::print_list_to_file(const char*) { return true; }  // placeholder
void Simulation::print_pdb_format() {}  // placeholder
