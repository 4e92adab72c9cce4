#include "model/simulation.h"
#include "engine/cost.h"

double Simulation::calculate_cost1(double, double, const DistanceMatrix&, double) { return 0.0; }  // placeholder
double Simulation::calculate_cost2() { return 0.0; }  // placeholder
long count_unrestrained_pairs(const DistanceMatrix&) { return 0; }  // placeholder
