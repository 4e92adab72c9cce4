/*
 * Returns an empty matrix whatever arguments it is given.
 */
#include "input/calculate_t1.h"

DistanceMatrix calculate_t1(double, const DistanceMatrix&, double) { return {}; }  // placeholder
