#include "chromlat/targets/calculate_t1.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// The contacts in row-major order, held row by row: the columns of row k are
// columns[offsets[k] .. offsets[k + 1]), ascending.
struct Contact_rows {
    std::vector<std::size_t> offsets;
    std::vector<long> columns;
};

// Rows and columns processed: the counters 0, 1, ... that stay below n, but never more
// than the contact matrix holds.
std::size_t processed_size(double n, const DistanceMatrix& contacts) {
    if (!(n > 0.0)) return 0;
    if (n >= static_cast<double>(contacts.size())) return contacts.size();
    return static_cast<std::size_t>(std::ceil(n));
}

// An element a short row lacks counts as no contact.
double element(const DistanceMatrix& contacts, std::size_t i, std::size_t j) {
    return j < contacts[i].size() ? contacts[i][j] : 0.0;
}

Contact_rows contact_rows(const DistanceMatrix& contacts, std::size_t size) {
    Contact_rows rows;
    rows.offsets.reserve(size + 1);
    rows.offsets.push_back(0);
    for (std::size_t i = 0; i < size; ++i) {
        for (std::size_t j = 0; j < size; ++j) {
            if (element(contacts, i, j) == 1.0) rows.columns.push_back(static_cast<long>(j));
        }
        rows.offsets.push_back(rows.columns.size());
    }
    return rows;
}

// How far from a pair a contact can lie and still add a non-zero weight. Beyond it
// exp(-d^2 / width) is exactly 0.0, and adding 0.0 leaves the sum unchanged bit for bit,
// so skipping those contacts changes nothing. Widths without such a bound scan everything.
long weight_reach(double width, std::size_t size) {
    static const bool exp_flushes_to_zero = std::exp(-750.0) == 0.0;
    long everything = static_cast<long>(size);
    if (!exp_flushes_to_zero || !(width > 0.0) || std::isinf(width)) return everything;
    double reach = std::ceil(std::sqrt(750.0 * width)) + 1.0;
    return reach < static_cast<double>(size) ? static_cast<long>(reach) : everything;
}

// The Gaussian sum for pair (i, j) over the contacts within reach, in list order, stopping
// as soon as it passes limit.
double window_sum(const Contact_rows& rows, long i, long j, double width, long reach, double limit) {
    long last_row = static_cast<long>(rows.offsets.size()) - 2;
    double sum = 0.0;
    for (long k = std::max(0L, i - reach); k <= std::min(last_row, i + reach); ++k) {
        auto first = rows.columns.begin() + static_cast<long>(rows.offsets[k]);
        auto last = rows.columns.begin() + static_cast<long>(rows.offsets[k + 1]);
        double dk = static_cast<double>(k - i);
        for (auto l = std::lower_bound(first, last, j - reach); l != last && *l <= j + reach; ++l) {
            double dl = static_cast<double>(*l - j);
            sum += std::exp(-(dl * dl + dk * dk) / width);
            if (sum > limit) return sum;
        }
    }
    return sum;
}

// How near a contact must be to enter the quick look at a pair's neighbourhood.
long near_reach(double width, long reach) {
    double near = width > 0.0 && !std::isinf(width) ? std::ceil(std::sqrt(width)) + 1.0 : 2.0;
    return near < static_cast<double>(reach) ? static_cast<long>(near) : reach;
}

// The capped Gaussian sum of one non-contact pair. The terms are never negative, so once
// the sum in list order passes 1.0 the cap decides. The nearest contacts are looked at
// first: their terms are some of the full list's, bit for bit, so the full sum is at least
// theirs less a rounding error far below 1e-6 (at most ten million additions). When they
// alone pass 1 + 1e-6, the full sum passes 1.0 and the cap decides without it.
double smoothed_value(const Contact_rows& rows, long i, long j, double width, long reach) {
    constexpr double margin = 1e-6;
    if (rows.columns.size() <= 10000000) {
        double near = window_sum(rows, i, j, width, near_reach(width, reach), 1.0 + margin);
        if (near > 1.0 + margin) return 1.0;
    }
    double sum = window_sum(rows, i, j, width, reach, 1.0);
    return sum > 1.0 ? 1.0 : sum;
}

}  // namespace

DistanceMatrix calculate_t1(double n, const DistanceMatrix& contacts, double width) {
    std::size_t size = processed_size(n, contacts);
    Contact_rows rows = contact_rows(contacts, size);
    long reach = weight_reach(width, size);
    DistanceMatrix result(size, std::vector<double>(size, 0.0));
    for (std::size_t i = 0; i < size; ++i) {
        for (std::size_t j = i + 1; j < size; ++j) {
            if (element(contacts, i, j) != 0.0) continue;
            double value = smoothed_value(rows, static_cast<long>(i), static_cast<long>(j), width, reach);
            result[i][j] = value;
            result[j][i] = value;
        }
    }
    return result;
}
