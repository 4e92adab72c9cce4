#include "input/read_correlation2.h"

DistanceMatrix read_correlation2(const std::string&) { return {}; }  // placeholder
