/*
 * Averages distances over blocks of beads into two square grids, one for the targets and one for
 * the model. Both public overloads go through the downsample template, which assigns beads to
 * cells with cell_of_bead, adds each pair of different beads to Block_sums and takes the means at
 * the end. Time grows with the square of the bead count, the grids with the square of the cell
 * count.
 */
#include "chromlat/output/distance_map.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "chromlat/model/node.h"

namespace {

// Running sum and count per cell; a cell that received nothing has count 0 and comes out of
// means() as NaN.
struct Block_sums {
    std::vector<double> sums;
    std::vector<double> counts;

    explicit Block_sums(std::size_t cells) : sums(cells * cells, 0.0), counts(cells * cells, 0.0) {}
    void add(std::size_t cell, double value) {
        sums[cell] += value;
        counts[cell] += 1.0;
    }
    std::vector<double> means() const {
        std::vector<double> result(sums.size(), std::numeric_limits<double>::quiet_NaN());
        for (std::size_t k = 0; k < sums.size(); ++k)
            if (counts[k] > 0) result[k] = sums[k] / counts[k];
        return result;
    }
};

// Each pair i < j is added to both of its mirrored cells, so that both halves are whole.
template <class Matrix>
Distance_map downsample(const Double_list& chain, const Matrix& targets, std::size_t max_cells) {
    // Beads that only the chain or only the targets have are left out.
    const std::size_t n = std::min(chain.size(), targets.size());
    Distance_map map;
    map.cells = std::min(n, max_cells);
    if (map.cells == 0) return map;
    std::vector<std::size_t> block(n);
    for (std::size_t i = 0; i < n; ++i) block[i] = cell_of_bead(i, n, map.cells);
    Block_sums target(map.cells), model(map.cells);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& row = targets[i];
        for (std::size_t j = i + 1; j < n; ++j) {
            const std::size_t upper = block[i] * map.cells + block[j],
                              lower = block[j] * map.cells + block[i];
            const double d = std::sqrt(squared_distance(chain.point(i), chain.point(j)));
            model.add(upper, d);
            // On the diagonal both indices name the same cell, which takes the pair once.
            if (lower != upper) model.add(lower, d);
            // A row may end before j. A missing, zero, negative or non-finite target is skipped,
            // though the pair's model distance has already been counted.
            if (j < row.size() && row[j] > 0.0 && std::isfinite(row[j])) {
                target.add(upper, row[j]);
                if (lower != upper) target.add(lower, row[j]);
            }
        }
    }
    map.target = target.means();
    map.model = model.means();
    return map;
}

}  // namespace

// Integer division keeps block sizes within one bead of each other: 10 beads on 4 cells give
// blocks of 3, 2, 3 and 2. beads must not be 0, and bead < beads keeps the result below cells.
std::size_t cell_of_bead(std::size_t bead, std::size_t beads, std::size_t cells) {
    return bead * cells / beads;
}

Distance_map downsample_distances(const Double_list& chain, const DistanceMatrix& targets,
                                  std::size_t max_cells) {
    return downsample(chain, targets, max_cells);
}

Distance_map downsample_distances(const Double_list& chain, const Target_block& targets,
                                  std::size_t max_cells) {
    return downsample(chain, targets, max_cells);
}
