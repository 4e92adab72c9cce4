#include "chromlat/engine/cost_change_estimate.h"

#if defined(__x86_64__)

// GCC 12's AVX-512 headers start some conversions and reductions from _mm*_undefined_*(), which
// its own flow analysis then reports as uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

// Sixteen beads at a time, with the single-precision steps of bead_change(), never fused. The
// lanes of the bead itself and of beads from count on are masked out: their coordinates and
// inverse targets load as 0, which takes their terms and bounds out. Both passes add the terms
// of float_run_length blocks in float before they add them in double. The lanes are summed in another order
// than the narrower variants sum them; the bound covers every order, and only decisions the bound settles are
// taken from the estimate, so the chain is the same.

#define CHROMLAT_AVX512 __attribute__((target("avx512f,avx512dq")))

namespace {

struct Wide_sums {
    __m512d delta_low;
    __m512d delta_high;
    __m512 run;  // the terms of the current run, in float
    __m512 bound;
    __m512 tight;
};

struct Wide_float_site {
    __m512 x;
    __m512 y;
    __m512 z;
};

struct Wide_site {
    __m512d x;
    __m512d y;
    __m512d z;
};

CHROMLAT_AVX512 inline void end_run(Wide_sums& sums) {
    sums.delta_low = _mm512_add_pd(sums.delta_low, _mm512_cvtps_pd(_mm512_castps512_ps256(sums.run)));
    sums.delta_high = _mm512_add_pd(sums.delta_high, _mm512_cvtps_pd(_mm512_extractf32x8_ps(sums.run, 1)));
    sums.run = _mm512_setzero_ps();
}

template <bool tight_pass>
CHROMLAT_AVX512 inline void add_terms16(Wide_sums& sums, __m512 s_old, __m512 s_new, __m512 inverse) {
    const __m512 two = _mm512_set1_ps(2.0f);
    const __m512 r_old = _mm512_sqrt_ps(s_old);
    const __m512 r_new = _mm512_sqrt_ps(s_new);
    const __m512 p = _mm512_sub_ps(r_new, r_old);
    const __m512 sigma = _mm512_add_ps(r_new, r_old);
    const __m512 m = _mm512_mul_ps(sigma, inverse);
    const __m512 a = _mm512_sub_ps(m, two);
    const __m512 g = _mm512_mul_ps(p, inverse);
    const __m512 h = _mm512_add_ps(m, two);
    sums.run = _mm512_add_ps(sums.run, _mm512_mul_ps(g, a));
    sums.bound = _mm512_add_ps(sums.bound, _mm512_mul_ps(m, h));
    if (tight_pass) {
        const __m512 spread =
            _mm512_add_ps(_mm512_mul_ps(_mm512_abs_ps(g), h), _mm512_mul_ps(_mm512_abs_ps(a), m));
        sums.tight = _mm512_add_ps(sums.tight, spread);
    }
}

CHROMLAT_AVX512 inline __m512 lattice_squared16(__m512 x, __m512 y, __m512 z, const Wide_float_site& site) {
    const __m512 dx = _mm512_sub_ps(x, site.x);
    const __m512 dy = _mm512_sub_ps(y, site.y);
    const __m512 dz = _mm512_sub_ps(z, site.z);
    return _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(dx, dx), _mm512_mul_ps(dy, dy)), _mm512_mul_ps(dz, dz));
}

// Squared distances in double, as the cost kernels form them, of the beads of lanes, rounded to
// float; infinite from 2^127 on, where the conversion itself would be undefined.
CHROMLAT_AVX512 inline __m256 general_squared8(const Chain_coordinates& chain, std::size_t j, __mmask8 lanes,
                                               const Wide_site& site) {
    // Lanes left out read the site itself, so that even far off the lattice they stay finite.
    const __m512d dx = _mm512_sub_pd(_mm512_mask_loadu_pd(site.x, lanes, chain.xs + j), site.x);
    const __m512d dy = _mm512_sub_pd(_mm512_mask_loadu_pd(site.y, lanes, chain.ys + j), site.y);
    const __m512d dz = _mm512_sub_pd(_mm512_mask_loadu_pd(site.z, lanes, chain.zs + j), site.z);
    const __m512d squared =
        _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(dx, dx), _mm512_mul_pd(dy, dy)), _mm512_mul_pd(dz, dz));
    // The ordered compare leaves NaN lanes false, which become infinite as narrowed_square() does.
    const __mmask8 small = _mm512_cmp_pd_mask(squared, _mm512_set1_pd(0x1p127), _CMP_LT_OQ);
    return _mm512_cvtpd_ps(_mm512_mask_blend_pd(small, _mm512_set1_pd(INFINITY), squared));
}

// The lanes j .. j + 15 that count: below count, and not the bead itself.
inline __mmask16 kept_lanes(std::size_t j, std::size_t self, std::size_t count) {
    const std::size_t left = count - j;
    const unsigned inside = left >= 16 ? 0xFFFFu : (1u << left) - 1u;
    const unsigned itself = self >= j && self < j + 16 ? 1u << (self - j) : 0u;
    return static_cast<__mmask16>(inside & ~itself);
}

template <bool tight_pass>
CHROMLAT_AVX512 inline Cost_change_sums total(Wide_sums sums) {
    end_run(sums);
    return Cost_change_sums{_mm512_reduce_add_pd(_mm512_add_pd(sums.delta_low, sums.delta_high)),
                            static_cast<double>(_mm512_reduce_add_ps(sums.bound)),
                            tight_pass ? static_cast<double>(_mm512_reduce_add_ps(sums.tight)) : 0.0};
}

CHROMLAT_AVX512 inline Wide_sums zero_sums() {
    return Wide_sums{_mm512_setzero_pd(), _mm512_setzero_pd(), _mm512_setzero_ps(), _mm512_setzero_ps(),
                     _mm512_setzero_ps()};
}

template <bool tight_pass>
CHROMLAT_AVX512 Cost_change_sums lattice_change_avx512(const Float_coordinates& chain,
                                                       const Estimate_row& row, std::size_t count,
                                                       std::size_t self, Float_site old_site,
                                                       Float_site new_site) {
    Wide_sums sums = zero_sums();
    const Wide_float_site wide_old{_mm512_set1_ps(old_site.x), _mm512_set1_ps(old_site.y),
                                   _mm512_set1_ps(old_site.z)};
    const Wide_float_site wide_new{_mm512_set1_ps(new_site.x), _mm512_set1_ps(new_site.y),
                                   _mm512_set1_ps(new_site.z)};
    for (std::size_t j = 0, block = 1; j < count; j += 16, ++block) {
        prefetch_row_ahead(row, j);
        const __mmask16 lanes = kept_lanes(j, self, count);
        const __m512 x = _mm512_maskz_loadu_ps(lanes, chain.xs + j);
        const __m512 y = _mm512_maskz_loadu_ps(lanes, chain.ys + j);
        const __m512 z = _mm512_maskz_loadu_ps(lanes, chain.zs + j);
        add_terms16<tight_pass>(sums, lattice_squared16(x, y, z, wide_old),
                                lattice_squared16(x, y, z, wide_new),
                                _mm512_maskz_loadu_ps(lanes, row.inverse_targets + j));
        if (block % float_run_length == 0) end_run(sums);
    }
    return total<tight_pass>(sums);
}

template <bool tight_pass>
CHROMLAT_AVX512 Cost_change_sums general_change_avx512(const Chain_coordinates& chain,
                                                       const Estimate_row& row, std::size_t count,
                                                       std::size_t self, Point old_site, Point new_site) {
    Wide_sums sums = zero_sums();
    const Wide_site wide_old{_mm512_set1_pd(old_site.x), _mm512_set1_pd(old_site.y),
                             _mm512_set1_pd(old_site.z)};
    const Wide_site wide_new{_mm512_set1_pd(new_site.x), _mm512_set1_pd(new_site.y),
                             _mm512_set1_pd(new_site.z)};
    for (std::size_t j = 0, block = 1; j < count; j += 16, ++block) {
        prefetch_row_ahead(row, j);
        const __mmask16 lanes = kept_lanes(j, self, count);
        const __mmask8 low = static_cast<__mmask8>(lanes);
        const __mmask8 high = static_cast<__mmask8>(lanes >> 8);
        const __m512 s_old =
            _mm512_insertf32x8(_mm512_castps256_ps512(general_squared8(chain, j, low, wide_old)),
                               general_squared8(chain, j + 8, high, wide_old), 1);
        const __m512 s_new =
            _mm512_insertf32x8(_mm512_castps256_ps512(general_squared8(chain, j, low, wide_new)),
                               general_squared8(chain, j + 8, high, wide_new), 1);
        add_terms16<tight_pass>(sums, s_old, s_new, _mm512_maskz_loadu_ps(lanes, row.inverse_targets + j));
        if (block % float_run_length == 0) end_run(sums);
    }
    return total<tight_pass>(sums);
}

}  // namespace

bool avx512_cost_change_kernels_supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
}

Cost_change_kernels avx512_cost_change_kernels() {
    return Cost_change_kernels{"avx512", lattice_change_avx512<false>, general_change_avx512<false>,
                               lattice_change_avx512<true>, general_change_avx512<true>};
}

#else

bool avx512_cost_change_kernels_supported() { return false; }
Cost_change_kernels avx512_cost_change_kernels() { return scalar_cost_change_kernels(); }

#endif
