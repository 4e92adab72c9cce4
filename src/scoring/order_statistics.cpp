/*
 * Picks values at given sorted positions without sorting the whole input. A first read counts
 * values per bucket, the running totals locate the bucket of each place, and a second read gathers
 * just those buckets for a local selection. This works because a higher bucket holds only larger
 * values.
 */
#include "chromlat/scoring/order_statistics.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {

constexpr int bucket_bits = 16;

// Non-negative doubles order as their bit patterns do; the buckets split the range of the
// patterns present into equal parts.
struct Buckets {
    std::uint64_t low = 0;
    int shift = 0;

    std::size_t of(double value) const {
        return static_cast<std::size_t>((std::bit_cast<std::uint64_t>(value) - low) >> shift);
    }
};

Buckets buckets_of(const std::vector<double>& values) {
    std::uint64_t low = std::bit_cast<std::uint64_t>(values.front()), high = low;
    for (double value : values) {
        low = std::min(low, std::bit_cast<std::uint64_t>(value));
        high = std::max(high, std::bit_cast<std::uint64_t>(value));
    }
    // The shift leaves at most 16 significant bits: a range of 2^20 has bit width 21, so the shift
    // is 5 and the top bucket is 32768. A narrow range gets shift 0.
    return Buckets{low, std::max(0, static_cast<int>(std::bit_width(high - low)) - bucket_bits)};
}

}  // namespace

std::vector<double> order_statistics(const std::vector<double>& values,
                                     const std::vector<std::size_t>& places) {
    if (values.empty() || places.empty()) return {};
    const Buckets buckets = buckets_of(values);
    // Counts go one entry higher, so after the running sum starts[b] is the number of values in
    // buckets below b.
    std::vector<std::size_t> starts((std::size_t{1} << bucket_bits) + 1, 0);
    for (double value : values) ++starts[buckets.of(value) + 1];
    for (std::size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
    // The bucket of each place, and the values of every bucket a place falls in.
    std::vector<std::size_t> bucket_of_place;
    std::vector<std::vector<double>> members(starts.size());
    for (std::size_t place : places) {
        // Taking the last start not above the place skips empty buckets: with starts 0, 2, 2, 5,
        // place 2 lands in bucket 2, not the empty bucket 1. A place of values.size() or more
        // would find no next start.
        const auto next = std::upper_bound(starts.begin(), starts.end(), place);
        bucket_of_place.push_back(static_cast<std::size_t>(next - starts.begin()) - 1);
        // A non-zero capacity marks the bucket as wanted for the read below.
        members[bucket_of_place.back()].reserve(1);
    }
    for (double value : values) {
        std::vector<double>& bucket = members[buckets.of(value)];
        if (bucket.capacity() > 0) bucket.push_back(value);
    }
    std::vector<double> result;
    for (std::size_t k = 0; k < places.size(); ++k) {
        std::vector<double>& bucket = members[bucket_of_place[k]];
        // The place minus the count of values in lower buckets is the rank inside this bucket.
        const auto nth = bucket.begin() + static_cast<std::ptrdiff_t>(places[k] - starts[bucket_of_place[k]]);
        // Reorders the bucket but keeps its members, so several places may share it or repeat.
        std::nth_element(bucket.begin(), nth, bucket.end());
        result.push_back(*nth);
    }
    return result;
}
