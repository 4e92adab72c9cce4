/*
 * Measures how alike the runs of an ensemble are. Superposing every pair gives a symmetric RMSD
 * table, from which the medoid is picked and the clusters are joined, up to a cut that scales with
 * the runs' size. The runs are then laid on the medoid and the spread of each bead is taken from
 * those moved copies, so the medoid must be known first.
 */
#include "chromlat/ensemble/structure_comparison.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "chromlat/ensemble/run_pool.h"

namespace {

// Pairs superposed per share of the threads' work.
constexpr std::size_t pairs_per_share = 64;

// Each pair i < j is listed once and alone owns the cells (i, j) and (j, i), so the threads write
// without a lock. With 20 runs there are 190 pairs, handed out in shares of 64, 64 and 62.
void fill_pair_table(Structure_comparison& comparison, const std::vector<Bead_coordinates>& runs,
                     int threads) {
    const std::size_t k = runs.size();
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t i = 0; i < k; ++i)
        for (std::size_t j = i + 1; j < k; ++j) pairs.emplace_back(i, j);
    comparison.rmsd.assign(k * k, 0.0);
    comparison.mirrored.assign(k * k, 0);
    run_in_shares(pairs.size(), pairs_per_share, threads, [&](std::size_t first, std::size_t last) {
        for (std::size_t p = first; p < last; ++p) {
            const auto [i, j] = pairs[p];
            const Superposition motion = superpose(runs[i], runs[j]);
            comparison.rmsd[i * k + j] = comparison.rmsd[j * k + i] = motion.rmsd;
            comparison.mirrored[i * k + j] = comparison.mirrored[j * k + i] = motion.mirrored ? 1 : 0;
        }
    });
}

// Divides by the number of runs, not one less: a bead at x = 0 in one run and x = 2 in the other
// has mean 1 and spread sqrt(2 / 2) = 1. Needs at least one run.
std::vector<double> spread_of(const std::vector<Bead_coordinates>& superposed) {
    const std::size_t beads = superposed.front().size();
    const double n = static_cast<double>(superposed.size());
    std::vector<double> rmsf(beads, 0.0);
    for (std::size_t b = 0; b < beads; ++b) {
        Point mean{0.0, 0.0, 0.0};
        for (const Bead_coordinates& run : superposed) {
            mean.x += run[b].x / n;
            mean.y += run[b].y / n;
            mean.z += run[b].z / n;
        }
        double sum = 0.0;
        for (const Bead_coordinates& run : superposed) {
            const double dx = run[b].x - mean.x, dy = run[b].y - mean.y, dz = run[b].z - mean.z;
            sum += dx * dx + dy * dy + dz * dz;
        }
        rmsf[b] = std::sqrt(sum / n);
    }
    return rmsf;
}

// Clusters numbered by size, largest first, then by the first run they hold.
std::vector<int> numbered_by_size(const std::vector<std::size_t>& root, std::size_t runs) {
    // Sizes are counted at the roots; other entries stay 0. Roots {0, 1, 1, 0, 1} give sizes 2 and
    // 3, so root 1 becomes cluster 1, root 0 becomes cluster 2, and the result is {2, 1, 1, 2, 1}.
    std::vector<std::size_t> size(runs, 0);
    for (std::size_t r = 0; r < runs; ++r) ++size[root[r]];
    std::vector<std::size_t> roots;
    for (std::size_t r = 0; r < runs; ++r)
        if (std::find(roots.begin(), roots.end(), root[r]) == roots.end()) roots.push_back(root[r]);
    std::stable_sort(roots.begin(), roots.end(),
                     [&](std::size_t a, std::size_t b) { return size[a] > size[b]; });
    std::vector<int> number(runs, 0);
    for (std::size_t c = 0; c < roots.size(); ++c) number[roots[c]] = static_cast<int>(c + 1);
    std::vector<int> cluster(runs);
    for (std::size_t r = 0; r < runs; ++r) cluster[r] = number[root[r]];
    return cluster;
}

}  // namespace

std::size_t medoid_of(const std::vector<double>& table, std::size_t runs) {
    std::size_t best = 0;
    double best_sum = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < runs; ++i) {
        const double sum = std::accumulate(table.begin() + static_cast<std::ptrdiff_t>(i * runs),
                                           table.begin() + static_cast<std::ptrdiff_t>((i + 1) * runs), 0.0);
        if (sum < best_sum) {
            best_sum = sum;
            best = i;
        }
    }
    return best;
}

std::vector<int> average_linkage_clusters(const std::vector<double>& table, std::size_t runs, double cut) {
    std::vector<double> between = table;  // mean distance between clusters, kept at each cluster's root
    std::vector<std::size_t> members(runs, 1);
    // A merge keeps the lower index a, so a cluster's root is the lowest run in it.
    std::vector<std::size_t> root(runs);
    std::iota(root.begin(), root.end(), 0);
    std::vector<char> alive(runs, 1);
    for (;;) {
        std::size_t a = runs, b = runs;
        double closest = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < runs; ++i)
            for (std::size_t j = i + 1; alive[i] && j < runs; ++j)
                if (alive[j] && between[i * runs + j] < closest) {
                    closest = between[i * runs + j];
                    a = i;
                    b = j;
                }
        // a is still runs when a single cluster is left. The negated test also stops on a cut that
        // is not a number.
        if (a == runs || !(closest <= cut)) break;
        // Lance-Williams: the mean over the merged cluster's runs.
        const double na = static_cast<double>(members[a]), nb = static_cast<double>(members[b]);
        for (std::size_t c = 0; c < runs; ++c) {
            if (!alive[c] || c == a || c == b) continue;
            // Clusters of 2 and 1 runs at distances 3 and 6 from c merge to (2 * 3 + 1 * 6) / 3 =
            // 4. Both halves of the table are written because this line reads from both.
            const double d = (na * between[a * runs + c] + nb * between[b * runs + c]) / (na + nb);
            between[a * runs + c] = between[c * runs + a] = d;
        }
        members[a] += members[b];
        // The row and column of b go stale from here; alive keeps them from being read.
        alive[b] = 0;
        for (std::size_t r = 0; r < runs; ++r)
            if (root[r] == b) root[r] = a;
    }
    return numbered_by_size(root, runs);
}

Structure_comparison compare_structures(const std::vector<Bead_coordinates>& runs, int threads) {
    Structure_comparison comparison;
    const std::size_t k = runs.size();
    comparison.runs = k;
    fill_pair_table(comparison, runs, threads);
    comparison.medoid = medoid_of(comparison.rmsd, k);
    double gyration = 0.0;
    for (const Bead_coordinates& run : runs) gyration += radius_of_gyration(run) / static_cast<double>(k);
    comparison.cluster_cut = cluster_cut_of_gyration * gyration;
    comparison.cluster = average_linkage_clusters(comparison.rmsd, k, comparison.cluster_cut);
    // Cluster numbers run from 1 without gaps, so the largest is their count.
    comparison.clusters = *std::max_element(comparison.cluster.begin(), comparison.cluster.end());
    const Bead_coordinates& medoid = runs[comparison.medoid];
    comparison.superposed.reserve(k);
    // The pair table keeps no motions, so each run is superposed again, now onto the medoid.
    for (std::size_t r = 0; r < k; ++r)
        comparison.superposed.push_back(
            r == comparison.medoid ? medoid : moved_by(superpose(runs[r], medoid), runs[r]));
    comparison.rmsf = spread_of(comparison.superposed);
    return comparison;
}
