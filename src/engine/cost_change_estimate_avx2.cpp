#include "chromlat/engine/cost_change_estimate.h"

#if defined(__x86_64__)

#include <immintrin.h>

// Eight beads at a time, with the single-precision steps of bead_change(), where a product and
// the sum it enters are fused: the squares of the lattice distances, a and h from sigma and the
// inverse, each term into its run and each b_j and c_j into its sum. A fused operation rounds once
// where bead_change() rounds twice, and every bound of cost_change_estimate.h holds as it stands
// (fewer roundings, the same monotone relations between the computed numbers); on this kind of
// processor the pass spends most of its time on additions, which the fused operations take off
// their ports. The general pass forms the squared distances in double exactly as the cost kernels
// do. Both passes add the terms of float_run_length blocks in float before they add them in double.

#define CHROMLAT_AVX2_FMA __attribute__((target("avx2,fma")))

namespace {

struct Wide_sums {
    __m256d delta_low;
    __m256d delta_high;
    __m256 run;  // the terms of the current run, in float
    __m256 bound;
    __m256 tight;
};

struct Wide_float_site {
    __m256 x;
    __m256 y;
    __m256 z;
};

struct Wide_site {
    __m256d x;
    __m256d y;
    __m256d z;
};

CHROMLAT_AVX2_FMA inline void end_run(Wide_sums& sums) {
    sums.delta_low = _mm256_add_pd(sums.delta_low, _mm256_cvtps_pd(_mm256_castps256_ps128(sums.run)));
    sums.delta_high = _mm256_add_pd(sums.delta_high, _mm256_cvtps_pd(_mm256_extractf128_ps(sums.run, 1)));
    sums.run = _mm256_setzero_ps();
}

template <bool tight_pass>
CHROMLAT_AVX2_FMA inline void add_terms8(Wide_sums& sums, __m256 s_old, __m256 s_new, __m256 inverse) {
    const __m256 two = _mm256_set1_ps(2.0f);
    const __m256 r_old = _mm256_sqrt_ps(s_old);
    const __m256 r_new = _mm256_sqrt_ps(s_new);
    const __m256 p = _mm256_sub_ps(r_new, r_old);
    const __m256 sigma = _mm256_add_ps(r_new, r_old);
    const __m256 m = _mm256_mul_ps(sigma, inverse);
    const __m256 a = _mm256_fmsub_ps(sigma, inverse, two);
    const __m256 g = _mm256_mul_ps(p, inverse);
    const __m256 h = _mm256_fmadd_ps(sigma, inverse, two);
    sums.run = _mm256_fmadd_ps(g, a, sums.run);
    sums.bound = _mm256_fmadd_ps(m, h, sums.bound);
    if (tight_pass) {
        const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
        const __m256 spread =
            _mm256_fmadd_ps(_mm256_and_ps(g, magnitude), h, _mm256_mul_ps(_mm256_and_ps(a, magnitude), m));
        sums.tight = _mm256_add_ps(sums.tight, spread);
    }
}

CHROMLAT_AVX2_FMA inline __m256 lattice_squared8(__m256 x, __m256 y, __m256 z, const Wide_float_site& site) {
    const __m256 dx = _mm256_sub_ps(x, site.x);
    const __m256 dy = _mm256_sub_ps(y, site.y);
    const __m256 dz = _mm256_sub_ps(z, site.z);
    return _mm256_fmadd_ps(dx, dx, _mm256_fmadd_ps(dy, dy, _mm256_mul_ps(dz, dz)));
}

CHROMLAT_AVX2_FMA inline __m256d squared4(const Chain_coordinates& chain, std::size_t j,
                                          const Wide_site& site) {
    const __m256d dx = _mm256_sub_pd(_mm256_loadu_pd(chain.xs + j), site.x);
    const __m256d dy = _mm256_sub_pd(_mm256_loadu_pd(chain.ys + j), site.y);
    const __m256d dz = _mm256_sub_pd(_mm256_loadu_pd(chain.zs + j), site.z);
    return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)), _mm256_mul_pd(dz, dz));
}

// Squared distances of beads j .. j + 7 from a site, rounded to float (infinite on overflow).
CHROMLAT_AVX2_FMA inline __m256 general_squared8(const Chain_coordinates& chain, std::size_t j,
                                                 const Wide_site& site) {
    const __m128 low = _mm256_cvtpd_ps(squared4(chain, j, site));
    const __m128 high = _mm256_cvtpd_ps(squared4(chain, j + 4, site));
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
}

CHROMLAT_AVX2_FMA double lane_sum(__m256d lanes) {
    alignas(32) double values[4];
    _mm256_store_pd(values, lanes);
    return (values[0] + values[1]) + (values[2] + values[3]);
}

CHROMLAT_AVX2_FMA double lane_sum(__m256 lanes) {
    alignas(32) float values[8];
    _mm256_store_ps(values, lanes);
    double sum = 0.0;
    for (float value : values) sum += static_cast<double>(value);
    return sum;
}

struct Tail_sums {
    double delta = 0.0;
    float bound = 0.0f;
    float tight = 0.0f;
};

template <bool tight_pass>
CHROMLAT_AVX2_FMA Cost_change_sums total(Wide_sums sums, const Tail_sums& tail) {
    end_run(sums);
    return Cost_change_sums{tail.delta + (lane_sum(sums.delta_low) + lane_sum(sums.delta_high)),
                            static_cast<double>(tail.bound) + lane_sum(sums.bound),
                            tight_pass ? static_cast<double>(tail.tight) + lane_sum(sums.tight) : 0.0};
}

CHROMLAT_AVX2_FMA inline Wide_sums zero_sums() {
    return Wide_sums{_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_ps(), _mm256_setzero_ps(),
                     _mm256_setzero_ps()};
}

// The inverse targets of beads j .. j + 7, 0 for the bead itself and for beads from count on.
CHROMLAT_AVX2_FMA inline __m256 masked_inverses(const Estimate_row& row, std::size_t j, std::size_t self,
                                                std::size_t count) {
    const __m256i index =
        _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(j)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(count)), index);
    const __m256i itself = _mm256_cmpeq_epi32(_mm256_set1_epi32(static_cast<int>(self)), index);
    const __m256 keep = _mm256_castsi256_ps(_mm256_andnot_si256(itself, inside));
    return _mm256_and_ps(_mm256_load_ps(row.inverse_targets + j), keep);
}

template <bool tight_pass>
CHROMLAT_AVX2_FMA void add_general_range(Wide_sums& sums, Tail_sums& tail, const Chain_coordinates& chain,
                                         const Estimate_row& row, std::size_t begin, std::size_t end,
                                         const Point& old_site, const Point& new_site) {
    const Wide_site wide_old{_mm256_set1_pd(old_site.x), _mm256_set1_pd(old_site.y),
                             _mm256_set1_pd(old_site.z)};
    const Wide_site wide_new{_mm256_set1_pd(new_site.x), _mm256_set1_pd(new_site.y),
                             _mm256_set1_pd(new_site.z)};
    std::size_t j = begin;
    for (std::size_t block = 1; j + 8 <= end; j += 8, ++block) {
        prefetch_row_ahead(row, j);
        add_terms8<tight_pass>(sums, general_squared8(chain, j, wide_old),
                               general_squared8(chain, j, wide_new),
                               _mm256_loadu_ps(row.inverse_targets + j));
        if (block % float_run_length == 0) end_run(sums);
    }
    end_run(sums);
    for (; j < end; ++j) {
        const double x = chain.xs[j];
        const double y = chain.ys[j];
        const double z = chain.zs[j];
        const Bead_change change =
            bead_change(narrowed_square(squared_distance(x - old_site.x, y - old_site.y, z - old_site.z)),
                        narrowed_square(squared_distance(x - new_site.x, y - new_site.y, z - new_site.z)),
                        row.inverse_targets[j]);
        tail.delta += static_cast<double>(change.term);
        tail.bound += change.bound;
        if (tight_pass) tail.tight += change.tight;
    }
}

// Whole aligned blocks from bead 0 on: the float copies and the rows are padded to whole blocks
// with finite values, and the inverse targets of the bead itself and of beads past count are set
// to 0, which takes their terms and bounds out.
template <bool tight_pass>
CHROMLAT_AVX2_FMA Cost_change_sums lattice_change_avx2(const Float_coordinates& chain,
                                                       const Estimate_row& row, std::size_t count,
                                                       std::size_t self, Float_site old_site,
                                                       Float_site new_site) {
    Wide_sums sums = zero_sums();
    const Wide_float_site wide_old{_mm256_set1_ps(old_site.x), _mm256_set1_ps(old_site.y),
                                   _mm256_set1_ps(old_site.z)};
    const Wide_float_site wide_new{_mm256_set1_ps(new_site.x), _mm256_set1_ps(new_site.y),
                                   _mm256_set1_ps(new_site.z)};
    const std::size_t self_block = self < count ? self / 8 : count;
    for (std::size_t j = 0, block = 1; j < count; j += 8, ++block) {
        prefetch_row_ahead(row, j);
        const __m256 inverse = j == 8 * self_block || j + 8 > count ? masked_inverses(row, j, self, count)
                                                                    : _mm256_load_ps(row.inverse_targets + j);
        const __m256 x = _mm256_loadu_ps(chain.xs + j);
        const __m256 y = _mm256_loadu_ps(chain.ys + j);
        const __m256 z = _mm256_loadu_ps(chain.zs + j);
        add_terms8<tight_pass>(sums, lattice_squared8(x, y, z, wide_old), lattice_squared8(x, y, z, wide_new),
                               inverse);
        if (block % float_run_length == 0) end_run(sums);
    }
    return total<tight_pass>(sums, Tail_sums{});
}

template <bool tight_pass>
CHROMLAT_AVX2_FMA Cost_change_sums general_change_avx2(const Chain_coordinates& chain,
                                                       const Estimate_row& row, std::size_t count,
                                                       std::size_t self, Point old_site, Point new_site) {
    Wide_sums sums = zero_sums();
    Tail_sums tail;
    const std::size_t split = self < count ? self : count;
    add_general_range<tight_pass>(sums, tail, chain, row, 0, split, old_site, new_site);
    if (split < count)
        add_general_range<tight_pass>(sums, tail, chain, row, split + 1, count, old_site, new_site);
    return total<tight_pass>(sums, tail);
}

}  // namespace

bool avx2_cost_change_kernels_supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

Cost_change_kernels avx2_cost_change_kernels() {
    return Cost_change_kernels{"avx2", lattice_change_avx2<false>, general_change_avx2<false>,
                               lattice_change_avx2<true>, general_change_avx2<true>};
}

#else

bool avx2_cost_change_kernels_supported() { return false; }
Cost_change_kernels avx2_cost_change_kernels() { return scalar_cost_change_kernels(); }

#endif
