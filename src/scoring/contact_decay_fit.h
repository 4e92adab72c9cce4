#pragma once

#include <cstddef>
#include <vector>

#include "chromlat/model/chain_genome.h"
#include "chromlat/model/double_list.h"

// The contact decay P(s) of the data beside that of the model, by genomic-distance bins: the
// separations s (in bins) grouped into quarter octaves [2^(k/4), 2^((k+1)/4)) rounded, each point the
// mean over its separations. The model's contact proxy for a pair is d^-alpha, alpha the exponent the
// targets were made with (the conversion's c ~ d^-alpha read backwards), over pairs of unmasked
// beads. Both curves are divided by their first point, so that they meet at s = 1 and differ in shape.
struct Decay_point {
    std::size_t from;   // first separation of the group, in bins
    std::size_t to;     // last one
    double separation;  // their geometric mean
    double data;        // NaN where the data has no pair
    double model;
};

struct Contact_decay {
    double alpha = 0.0;
    std::vector<Decay_point> points;
    // The least-squares slope of log P against log s over the points where both are positive.
    double data_slope = 0.0;
    double model_slope = 0.0;
};

// Per separation, at most this many pairs of the model are averaged (evenly spread along the chain),
// so that a chain of 50,000 beads costs about 5 x 10^7 distances.
inline constexpr std::size_t decay_pairs_per_separation = 1024;

// data_means: the data's P(s) per separation (index s, as decay_means gives it), for the chain's beads.
Contact_decay contact_decay_of(const Double_list& chain, const Chain_genome& genome,
                               const std::vector<double>& data_means, double alpha);
