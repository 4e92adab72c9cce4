#pragma once

#include <cstddef>
#include <span>
#include <utility>

#include "chromlat/model/distance_matrix.h"
#include "chromlat/model/target_block.h"

// The target matrix of a chain as a Simulation holds it: a handle on a block that every run
// annealed from the same input shares, readable as a DistanceMatrix is read ([i][j], size(),
// the rows' size(), == with a DistanceMatrix) without a second copy of the entries.
class Target_matrix_view {
public:
    Target_matrix_view() = default;
    Target_matrix_view(Shared_targets block) : block_(std::move(block)) {}  // NOLINT: a view of the block

    std::size_t size() const { return block_->size(); }
    std::span<const double> operator[](std::size_t row) const { return (*block_)[row]; }

    const Target_block& operator*() const { return *block_; }
    const Target_block* operator->() const { return block_.get(); }
    const Target_block* get() const { return block_.get(); }
    explicit operator bool() const { return block_ != nullptr; }
    operator const Shared_targets&() const {
        return block_;
    }  // NOLINT: shared with the block's other readers

    friend bool operator==(const Target_matrix_view& view, const DistanceMatrix& matrix) {
        return view.block_ != nullptr && holds_matrix(*view.block_, matrix);
    }

private:
    Shared_targets block_;
};
