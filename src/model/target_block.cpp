/*
 * Stores a target matrix in one aligned, zeroed allocation and checks blocks against matrices. The
 * dense constructor copies and frees the source row by row, filling the inverses alongside when
 * the block is within the estimate limit; the band constructor lays out only the entries near the
 * diagonal. The holds_built functions compare bits, to tell whether a block must be rebuilt, while
 * holds_matrix compares values.
 */
#include "chromlat/model/target_block.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;

// Zeroed memory for count values of size bytes each, 64-byte aligned; from two megabytes on,
// aligned to and rounded up to whole huge pages, and advised to be backed by them.
void* allocate_zeroed(std::size_t count, std::size_t size) {
    std::size_t bytes = count * size;
    // An empty block still gets one line, because posix_memalign may return a null pointer for a
    // request of zero bytes.
    if (bytes == 0) bytes = Target_block::alignment;
    const bool huge = bytes >= huge_page_bytes;
    const std::size_t alignment = huge ? huge_page_bytes : Target_block::alignment;
    // Rounds up to a multiple of the alignment: 800 bytes become 832 at 64-byte alignment.
    bytes = (bytes + alignment - 1) / alignment * alignment;
    void* memory = nullptr;
    if (posix_memalign(&memory, alignment, bytes) != 0) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    // Only advice: without transparent huge pages the block works the same, on small pages.
    if (huge) madvise(memory, bytes, MADV_HUGEPAGE);
#endif
    // Clearing comes after the advice because the first write is what brings fresh pages in, and
    // they can be huge only if the advice is already given.
    std::memset(memory, 0, bytes);
    return memory;
}

bool suits_fast_step(double target) {
    if (target <= 0.0) return true;
    return target >= Target_block::smallest_fast_target && target <= Target_block::largest_fast_target;
}

// The single-precision inverses of a row; whether every entry suits the estimate.
bool fill_estimate_row(const std::vector<double>& source, float* inverses) {
    bool suits = true;
    for (std::size_t c = 0; c < source.size(); ++c) {
        const bool suits_entry = suits_fast_step(source[c]);
        // An unsuitable entry gets 0, as an unrestrained one does; the returned flag is what tells
        // the two apart. The loop runs on after a bad entry so that the whole row is filled.
        inverses[c] = suits_entry && source[c] > 0.0 ? static_cast<float>(1.0 / source[c]) : 0.0f;
        suits = suits && suits_entry;
    }
    return suits;
}

std::size_t longest_row(const DistanceMatrix& matrix) {
    std::size_t longest = 0;
    for (const std::vector<double>& row : matrix) longest = row.size() > longest ? row.size() : longest;
    return longest;
}

// The rows just copied were freed one by one; without this glibc keeps them in its heap, and a
// run would hold the matrix twice for as long as it anneals.
void return_freed_rows() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}  // namespace

void Target_block::Release::operator()(void* memory) const { std::free(memory); }

// The initialisers build on one another in declaration order: rows and columns, then the stride,
// then the allocation. Ten columns give a stride of 16 doubles.
Target_block::Target_block(DistanceMatrix&& matrix, std::size_t estimate_limit)
    : rows_(matrix.size()),
      columns_(longest_row(matrix)),
      stride_((columns_ + doubles_per_line - 1) / doubles_per_line * doubles_per_line),
      row_step_(stride_),
      targets_(static_cast<double*>(allocate_zeroed(rows_ * stride_, sizeof(double)))),
      fast_rows_(rows_, 0) {
    const bool estimated = rows_ * stride_ <= estimate_limit;
    if (estimated)
        inverse_targets_.reset(static_cast<float*>(allocate_zeroed(rows_ * stride_, sizeof(float))));
    for (std::size_t r = 0; r < rows_; ++r) {
        // Moving the row into a local frees its memory at the end of each pass.
        std::vector<double> source = std::move(matrix[r]);
        double* targets = targets_.get() + r * stride_;
        for (std::size_t c = 0; c < source.size(); ++c) targets[c] = source[c];
        if (estimated)
            fast_rows_[r] = fill_estimate_row(source, inverse_targets_.get() + r * stride_) ? 1 : 0;
    }
    matrix.clear();
    return_freed_rows();
}

// Stepping by stride_ - 1 shifts each row one column along, so the diagonal stays width entries
// into its stride. With width 2 the stride is 8 and the step 7: entry (1, 3) lies at 7 + 2 + 3 =
// 12 and its mirror (3, 1) at 21 + 2 + 1 = 24. The fast-row flags stay 0, which keeps the estimate
// from being used on a band.
Target_block::Target_block(const Band& band)
    : rows_(band.beads),
      columns_(band.beads),
      stride_((2 * band.width + 1 + doubles_per_line - 1) / doubles_per_line * doubles_per_line),
      band_width_(band.width),
      row_step_(stride_ - 1),
      targets_(static_cast<double*>(allocate_zeroed(rows_ * stride_, sizeof(double)))),
      fast_rows_(rows_, 0) {
    double* entries = targets_.get();
    for (std::size_t i = 0; i < rows_; ++i) {
        for (std::size_t k = 1; k <= band_width_ && i + k < rows_; ++k) {
            const double target = band.upper[i * band_width_ + k - 1];
            entries[i * row_step_ + band_width_ + i + k] = target;
            entries[(i + k) * row_step_ + band_width_ + i] = target;
        }
    }
}

DistanceMatrix Target_block::to_matrix() const {
    DistanceMatrix matrix(rows_);
    for (std::size_t r = 0; r < rows_; ++r) {
        if (band_width_ == 0) {
            matrix[r].assign(row(r), row(r) + columns_);
            continue;
        }
        matrix[r].resize(columns_);
        // Reading through at() gives 0.0 for pairs outside the band, which row(r) must not be
        // asked for.
        for (std::size_t c = 0; c < columns_; ++c) matrix[r][c] = at(r, c);
    }
    return matrix;
}

namespace {

bool holds_row(const Target_block& block, std::size_t r, const std::vector<double>& source) {
    for (std::size_t c = 0; c < source.size(); ++c)
        if (source[c] != block.at(r, c)) return false;
    return true;
}

}  // namespace

// Every row must be as long as the block is wide, so a matrix with uneven rows does not match even
// the block built from it. Values are compared with ==, so 0.0 equals -0.0 and a NaN matches
// nothing.
bool holds_matrix(const Target_block& block, const DistanceMatrix& matrix) {
    if (block.rows() != matrix.size()) return false;
    for (std::size_t r = 0; r < matrix.size(); ++r) {
        const std::vector<double>& source = matrix[r];
        if (source.size() != block.columns()) return false;
        if (block.band_width() == 0 ? !std::equal(source.begin(), source.end(), block.row(r))
                                    : !holds_row(block, r, source))
            return false;
    }
    return true;
}

// Comparing bits lets a NaN match its own copy; with == a matrix holding one would look changed at
// every check.
bool holds_built_row(const Target_block& block, std::size_t r, const std::vector<double>& source) {
    if (block.band_width() != 0 || r >= block.rows() || source.size() > block.columns()) return false;
    const double* held = block.row(r);
    const std::size_t given = source.size() * sizeof(double);
    if (given > 0 && std::memcmp(held, source.data(), given) != 0) return false;
    const double zero = 0.0;
    for (std::size_t c = source.size(); c < block.columns(); ++c)
        if (std::memcmp(held + c, &zero, sizeof zero) != 0) return false;
    return true;
}

bool holds_built_matrix(const Target_block& block, const DistanceMatrix& matrix) {
    if (block.rows() != matrix.size()) return false;
    std::size_t longest = 0;
    for (std::size_t r = 0; r < matrix.size(); ++r) {
        if (!holds_built_row(block, r, matrix[r])) return false;
        longest = std::max(longest, matrix[r].size());
    }
    // Rows alone cannot show a lost trailing zero: {1, 0} cut to {1} still matches the padding,
    // but the longest row is now 1 against 2 columns.
    return longest == block.columns();
}

Shared_targets share_targets(DistanceMatrix matrix) {
    // The matrix is a by-value parameter, so the constructor empties this function's own copy, and
    // a caller who moves its matrix in avoids that copy.
    return std::make_shared<const Target_block>(std::move(matrix));
}
