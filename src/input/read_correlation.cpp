#include "input/read_correlation.h"

DistanceMatrix read_correlation(double, const std::string&) { return {}; }  // placeholder
