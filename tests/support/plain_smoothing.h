#pragma once

#include <cmath>
#include <utility>
#include <vector>

#include "chromlat/model/distance_matrix.h"

// The contact smoothing exactly as stated, every pair summing over the whole contact list: the
// reference that the library's faster version must match bit for bit.
inline DistanceMatrix plain_calculate_t1(double n, const DistanceMatrix& contacts, double width) {
    std::vector<std::pair<int, int>> list;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (contacts[i][j] == 1.0) list.push_back({i, j});
        }
    }
    int size = 0;
    while (size < n) ++size;
    DistanceMatrix result(size, std::vector<double>(size, 0.0));
    for (int i = 0; i < n; ++i) {
        for (int j = i; j < n; ++j) {
            double u = 0.0;
            if (contacts[i][j] == 0.0 && i != j) {
                for (auto [k, l] : list) {
                    double dl = l - j, dk = k - i;
                    u += std::exp(-(dl * dl + dk * dk) / width);
                }
                if (u > 1.0) u = 1.0;
            }
            result[i][j] = result[j][i] = u;
        }
    }
    return result;
}
