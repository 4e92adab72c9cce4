#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "chromlat/model/distance_matrix.h"

// A target matrix as the engine reads it: one 64-byte aligned allocation, row r starting at
// r * stride(), the stride a whole number of cache lines. Entries past a row's end (the
// padding, and the missing end of a row shorter than the longest) hold 0.0, which carries no
// restraint. Large blocks ask the kernel for transparent huge pages: a step reads one whole
// row, and at a few thousand beads the rows no longer fit the TLB reach of small pages.
//
// Beside each target the block keeps, in single precision, its inverse 1 / t, for the engine's
// estimated step decision (which needs no other number of the pair: 4 bytes a bead), and per row
// whether every entry suits that estimate.
//
// Built once per input and only read afterwards, so runs on several threads share one block.
class Target_block {
public:
    static constexpr std::size_t alignment = 64;             // bytes
    static constexpr std::size_t doubles_per_line = 8;       // row stride granularity
    static constexpr double smallest_fast_target = 0x1p-20;  // lattice units
    static constexpr double largest_fast_target = 0x1p20;    // lattice units

    // Every block keeps the single-precision inverses, whatever its size: above 8,192 beads the
    // exact steps cost more time than the inverses cost memory. A caller short of memory may pass
    // a smaller limit, above which every step computes its costs exactly.
    static constexpr std::size_t largest_estimated_block = std::numeric_limits<std::size_t>::max();

    Target_block() = default;
    // Takes the rows of matrix one by one, releasing each once copied, so that the matrix and
    // the block are never both held whole.
    explicit Target_block(DistanceMatrix&& matrix, std::size_t estimate_limit = largest_estimated_block);

    // A band: the targets of the pairs at most band.width beads apart, every other pair
    // unrestrained. Row r then holds its entries c with |c - r| <= width only, so that row(r)[c]
    // may be read for those c alone, and operator[](r) reaches to column r + width: read the upper
    // triangle through it, the rest with at(). A band keeps no single-precision inverses.
    struct Band {
        std::size_t beads = 0;
        std::size_t width = 0;
        std::vector<double> upper;  // target (i, i + k) at upper[i * width + k - 1], k = 1 .. width
    };
    explicit Target_block(const Band& band);

    std::size_t rows() const { return rows_; }
    std::size_t size() const { return rows_; }
    std::span<const double> operator[](std::size_t r) const {
        return {row(r), band_width_ == 0 ? columns_ : std::min(columns_, r + band_width_ + 1)};
    }
    std::size_t columns() const { return columns_; }        // the longest row of the source matrix
    std::size_t stride() const { return stride_; }          // doubles from one row to the next
    std::size_t band_width() const { return band_width_; }  // 0: every pair is held
    const double* row(std::size_t r) const { return targets_.get() + r * row_step_ + band_width_; }
    // 1 / t, divided in double and rounded to float, for a restraining target that suits the
    // estimate; 0 for the others.
    const float* inverse_targets(std::size_t r) const { return inverse_targets_.get() + r * stride_; }
    // Every entry of row r is either at most 0 (no restraint) or within
    // [smallest_fast_target, largest_fast_target]; NaN is neither. Always false in a block with
    // more entries than its estimate limit.
    bool row_suits_fast_step(std::size_t r) const { return fast_rows_[r] != 0; }
    double at(std::size_t r, std::size_t c) const {
        if (r >= rows_ || c >= columns_) return 0.0;
        if (band_width_ > 0 && (c > r + band_width_ || r > c + band_width_)) return 0.0;
        return row(r)[c];
    }

    DistanceMatrix to_matrix() const;  // rows as long as the longest source row

private:
    struct Release {
        void operator()(void* memory) const;
    };
    template <class T>
    using Block_memory = std::unique_ptr<T[], Release>;

    std::size_t rows_ = 0;
    std::size_t columns_ = 0;
    std::size_t stride_ = 0;
    std::size_t band_width_ = 0;
    std::size_t row_step_ =
        0;  // stride_, or in a band stride_ - 1: row r starts r - width before its first entry
    Block_memory<double> targets_;
    Block_memory<float> inverse_targets_;
    std::vector<unsigned char> fast_rows_;
};

// Whether the block holds what to_matrix would return equal to matrix, without the copy.
bool holds_matrix(const Target_block& block, const DistanceMatrix& matrix);

// Whether a dense block holds, bit for bit, what it holds once built from a matrix whose row r
// is source: its entries, then 0.0 to the longest row's end.
bool holds_built_row(const Target_block& block, std::size_t r, const std::vector<double>& source);
// Whether a dense block is, entry for entry and bit for bit, the block built from matrix.
bool holds_built_matrix(const Target_block& block, const DistanceMatrix& matrix);

using Shared_targets = std::shared_ptr<const Target_block>;

// A target matrix read once and shared read-only by every run annealed against it, so that
// an ensemble holds one copy whatever its size.
Shared_targets share_targets(DistanceMatrix matrix);
