#pragma once

#include <bit>
#include <cstdint>

#include "chromlat/model/double_list.h"
#include "chromlat/model/node.h"
#include "chromlat/model/point.h"

// The sites to which a bead may move in one step, as a mask over the 27 points around it: bit
// 9 i + 3 j + k stands for (x[i], y[j], z[k]), each axis running through its bead's coordinate
// - 1, 0, + 1 from low to high. Listing the set bits from low to high gives the sites x
// outermost and z innermost, the order in which the draws number them.
struct Candidate_sites {
    double x[3];
    double y[3];
    double z[3];
    std::uint32_t mask = 0;

    int count() const { return std::popcount(mask); }
    // The site the n-th set bit (from 0) stands for; n < count().
    Point site(int n) const {
        std::uint32_t rest = mask;
        for (; n > 0; --n) rest &= rest - 1;
        const int bit = std::countr_zero(rest);
        return Point{x[bit / 9], y[bit / 3 % 3], z[bit % 3]};
    }
};

// The sites to which bead (1-based) of list may move: the 26 points around it, kept when inside
// 0 <= c < 5 * chain_length and no farther than limit from the bead's chain neighbours.
Candidate_sites candidate_sites(const Double_list& list, int bead, int chain_length, double limit);

// The sites of a mask as a list, in the draws' order. out keeps its capacity, so a reused list
// costs no allocation.
void list_sites(const Candidate_sites& sites, Point_list& out);

// candidate_sites() as a list.
void fill_around_pos(const Double_list& list, int bead, int chain_length, double limit, Point_list& out);
