#pragma once

#include <cstddef>

class Simulation;

// The cost the last Monte Carlo step left. A step that decided without computing the costs
// leaves only which bead it was; the cost is then computed, exactly, from the chain as the step
// left it, when first read. Copies read it first, so a copy never refers to another simulation.
class Step_cost {
public:
    Step_cost() = default;
    Step_cost(double value) : value_(value) {}
    Step_cost(const Step_cost& other) : value_(static_cast<double>(other)) {}
    Step_cost& operator=(const Step_cost& other);
    Step_cost& operator=(double value);
    operator double() const;

    // The one-bead cost of the bead at index of the chain of stage in owner, read later.
    void defer(const Simulation& owner, int stage, std::size_t index);

private:
    mutable double value_ = 0.0;
    mutable const Simulation* owner_ = nullptr;  // set while the value is still to be computed
    int stage_ = 0;
    std::size_t index_ = 0;
};
