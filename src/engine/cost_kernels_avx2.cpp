#include "chromlat/engine/cost_kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

// Four terms at a time. Only additions, multiplications, divisions and square roots of
// IEEE doubles appear, never fused, so each lane rounds exactly as the scalar term does.

namespace {

struct Wide_site {
    __m256d x;
    __m256d y;
    __m256d z;
};

__attribute__((target("avx2"))) inline Wide_site widen(const Point& site) {
    return Wide_site{_mm256_set1_pd(site.x), _mm256_set1_pd(site.y), _mm256_set1_pd(site.z)};
}

// Distances from a site to beads j .. j + 3.
__attribute__((target("avx2"))) inline __m256d distances4(const Chain_coordinates& chain, std::size_t j,
                                                          const Wide_site& site) {
    const __m256d dx = _mm256_sub_pd(_mm256_loadu_pd(chain.xs + j), site.x);
    const __m256d dy = _mm256_sub_pd(_mm256_loadu_pd(chain.ys + j), site.y);
    const __m256d dz = _mm256_sub_pd(_mm256_loadu_pd(chain.zs + j), site.z);
    const __m256d squared =
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)), _mm256_mul_pd(dz, dz));
    return _mm256_sqrt_pd(squared);
}

// The targets of beads j .. j + 3 with what every term needs of them. Lanes whose target is
// not above zero get a zero mask, which turns their terms into +0.0 (a NaN target keeps its
// lane, as in the scalar test).
struct Wide_targets {
    __m256d targets;
    __m256d squares;
    __m256d restrained;
};

__attribute__((target("avx2"))) inline Wide_targets load_targets(const double* targets, std::size_t j) {
    const __m256d wide = _mm256_loadu_pd(targets + j);
    return Wide_targets{wide, _mm256_mul_pd(wide, wide),
                        _mm256_cmp_pd(wide, _mm256_setzero_pd(), _CMP_NLE_UQ)};
}

__attribute__((target("avx2"))) inline __m256d one_bead_terms4(__m256d distances, const Wide_targets& t) {
    const __m256d error = _mm256_sub_pd(distances, t.targets);
    const __m256d scaled = _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(one_bead_cost_scale), error), error);
    return _mm256_and_pd(_mm256_div_pd(scaled, t.squares), t.restrained);
}

__attribute__((target("avx2"))) inline __m256d all_pairs_terms4(__m256d distances, const Wide_targets& t) {
    const __m256d error = _mm256_sub_pd(distances, t.targets);
    return _mm256_and_pd(_mm256_div_pd(_mm256_mul_pd(error, error), t.squares), t.restrained);
}

// The four lanes go through memory and are added one by one, in index order.
__attribute__((target("avx2"))) inline double add_lanes_in_order(double sum, __m256d terms) {
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, terms);
    sum += lanes[0];
    sum += lanes[1];
    sum += lanes[2];
    return sum + lanes[3];
}

__attribute__((target("avx2"))) void add_paired_range(Paired_costs& sums, const Chain_coordinates& chain,
                                                      const double* targets, std::size_t begin,
                                                      std::size_t end, const Point& first,
                                                      const Point& second) {
    const Wide_site wide_first = widen(first);
    const Wide_site wide_second = widen(second);
    double first_sum = sums.first;
    double second_sum = sums.second;
    std::size_t j = begin;
    if (j + 4 <= end) {
        // Each block's terms are added while the next block's are computed, so that the serial
        // additions do not hold up the divider.
        Wide_targets t = load_targets(targets, j);
        __m256d first_terms = one_bead_terms4(distances4(chain, j, wide_first), t);
        __m256d second_terms = one_bead_terms4(distances4(chain, j, wide_second), t);
        for (j += 4; j + 4 <= end; j += 4) {
            t = load_targets(targets, j);
            const __m256d next_first = one_bead_terms4(distances4(chain, j, wide_first), t);
            const __m256d next_second = one_bead_terms4(distances4(chain, j, wide_second), t);
            first_sum = add_lanes_in_order(first_sum, first_terms);
            second_sum = add_lanes_in_order(second_sum, second_terms);
            first_terms = next_first;
            second_terms = next_second;
        }
        first_sum = add_lanes_in_order(first_sum, first_terms);
        second_sum = add_lanes_in_order(second_sum, second_terms);
    }
    for (; j < end; ++j) {
        const double x = chain.xs[j];
        const double y = chain.ys[j];
        const double z = chain.zs[j];
        first_sum += one_bead_term(bead_distance(first, x, y, z), targets[j]);
        second_sum += one_bead_term(bead_distance(second, x, y, z), targets[j]);
    }
    sums = Paired_costs{first_sum, second_sum};
}

__attribute__((target("avx2"))) Paired_costs paired_costs_avx2(const Chain_coordinates& chain,
                                                               const double* targets, std::size_t count,
                                                               std::size_t self, Point first, Point second) {
    Paired_costs sums{0.0, 0.0};
    const std::size_t split = self < count ? self : count;
    add_paired_range(sums, chain, targets, 0, split, first, second);
    if (split < count) add_paired_range(sums, chain, targets, split + 1, count, first, second);
    return sums;
}

__attribute__((target("avx2"))) double all_pairs_row_avx2(double sum, const Chain_coordinates& chain,
                                                          const double* targets, std::size_t begin,
                                                          std::size_t end, Point site) {
    const Wide_site wide = widen(site);
    std::size_t j = begin;
    for (; j + 4 <= end; j += 4)
        sum = add_lanes_in_order(sum, all_pairs_terms4(distances4(chain, j, wide), load_targets(targets, j)));
    for (; j < end; ++j)
        sum += all_pairs_term(bead_distance(site, chain.xs[j], chain.ys[j], chain.zs[j]), targets[j]);
    return sum;
}

}  // namespace

bool avx2_cost_kernels_supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

Cost_kernels avx2_cost_kernels() { return Cost_kernels{"avx2", paired_costs_avx2, all_pairs_row_avx2}; }

#else

bool avx2_cost_kernels_supported() { return false; }
Cost_kernels avx2_cost_kernels() { return scalar_cost_kernels(); }

#endif
