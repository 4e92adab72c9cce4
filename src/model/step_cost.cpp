/*
 * Holds either a finished cost or the stage and index to compute it from, a non-null owner_
 * marking the latter. The first read computes the value and clears owner_, so later reads return
 * the stored number.
 */
#include "chromlat/model/step_cost.h"

#include "chromlat/model/simulation.h"

Step_cost& Step_cost::operator=(const Step_cost& other) {
    if (this != &other) *this = static_cast<double>(other);
    return *this;
}

Step_cost& Step_cost::operator=(double value) {
    value_ = value;
    owner_ = nullptr;
    return *this;
}

Step_cost::operator double() const {
    if (owner_ != nullptr) {
        value_ = owner_->one_bead_cost_in_place(stage_, index_);
        owner_ = nullptr;
    }
    return value_;
}

void Step_cost::defer(const Simulation& owner, int stage, std::size_t index) {
    // Only the address is kept, so owner must outlive the first read or the next assignment.
    owner_ = &owner;
    stage_ = stage;
    index_ = index;
}
