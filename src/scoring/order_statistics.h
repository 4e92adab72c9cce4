#pragma once

#include <cstddef>
#include <vector>

// The values that would stand at the given places (from 0, each below values.size()) if the
// values were sorted, in the order the places are given. The values must be non-negative
// numbers. Two reads of the values and a selection among the few that share a place's
// bucket, instead of a selection over all of them.
std::vector<double> order_statistics(const std::vector<double>& values,
                                     const std::vector<std::size_t>& places);
