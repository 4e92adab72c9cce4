#pragma once

#include <vector>

// One restrained pair: its model distance and its target distance.
struct Distance_pair {
    double model;
    double target;
};

// Spearman's rank correlation of model against target distances, ties given their mean
// rank; NaN when fewer than two pairs or either side is constant. Exact: the ranks are
// summed as integers. The pairs are reordered and their target field overwritten.
double spearman_of(std::vector<Distance_pair>& pairs);
