#include "chromlat/scoring/rank_correlation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

namespace {

__extension__ typedef __int128 wide_sum;

// Radix sort on a key cut to 33 bits, in 11-bit digits: one pass on the top digit spreads the
// pairs into buckets small enough for the cache, where two passes on the lower digits finish.
// Pairs whose cut keys tie are then ordered on the full value.
constexpr int digit_bits = 11;
constexpr std::size_t bucket_count = std::size_t{1} << digit_bits;
constexpr int cut_key_bits = 3 * digit_bits;

using Field = double Distance_pair::*;
using Histogram = std::array<std::size_t, bucket_count>;
using Pair_iterator = std::vector<Distance_pair>::iterator;

// Distances are never negative, and non-negative doubles order as their bit patterns do.
std::uint64_t key_of(const Distance_pair& pair, Field field) {
    return std::bit_cast<std::uint64_t>(pair.*field);
}

// The cut key (key - low) >> shift keeps the order of the keys and fits cut_key_bits.
struct Key_cut {
    Field field;
    std::uint64_t low;
    int shift;

    std::uint64_t operator()(const Distance_pair& pair) const { return (key_of(pair, field) - low) >> shift; }
    std::size_t digit(const Distance_pair& pair, int place) const {
        return static_cast<std::size_t>((*this)(pair) >> (place * digit_bits)) & (bucket_count - 1);
    }
};

Key_cut key_cut_of(const std::vector<Distance_pair>& pairs, Field field) {
    std::uint64_t low = key_of(pairs.front(), field), high = low;
    for (const Distance_pair& pair : pairs) {
        low = std::min(low, key_of(pair, field));
        high = std::max(high, key_of(pair, field));
    }
    const int shift = std::max(0, static_cast<int>(std::bit_width(high - low)) - cut_key_bits);
    return Key_cut{field, low, shift};
}

// Moves [first, last) to out ordered on one digit, stably; returns where each bucket starts.
Histogram scatter_on_digit(Pair_iterator first, Pair_iterator last, Pair_iterator out, const Key_cut& cut,
                           int place) {
    Histogram starts{};
    for (auto pair = first; pair != last; ++pair) ++starts[cut.digit(*pair, place)];
    std::size_t offset = 0;
    for (std::size_t& start : starts) offset += std::exchange(start, offset);
    Histogram next = starts;
    for (auto pair = first; pair != last; ++pair) out[next[cut.digit(*pair, place)]++] = *pair;
    return starts;
}

// Runs of equal cut keys hold different values only when the cut dropped bits.
void order_cut_ties(Pair_iterator first, Pair_iterator last, const Key_cut& cut) {
    if (cut.shift == 0) return;
    auto by_value = [&cut](const Distance_pair& a, const Distance_pair& b) {
        return a.*cut.field < b.*cut.field;
    };
    while (first != last) {
        auto end = first + 1;
        bool mixed = false;
        for (; end != last && cut(*end) == cut(*first); ++end)
            mixed |= (*end).*cut.field != (*first).*cut.field;
        if (mixed) std::sort(first, end, by_value);
        first = end;
    }
}

// scratch is reused, so that the second sort allocates nothing; each bucket is finished
// through a buffer the size of the largest bucket, which stays in cache.
void radix_sort_by(std::vector<Distance_pair>& pairs, std::vector<Distance_pair>& scratch, Field field) {
    const Key_cut cut = key_cut_of(pairs, field);
    scratch.resize(pairs.size());
    Histogram starts = scatter_on_digit(pairs.begin(), pairs.end(), scratch.begin(), cut, 2);
    pairs.swap(scratch);
    std::vector<Distance_pair> buffer;
    for (std::size_t bucket = 0; bucket < bucket_count; ++bucket) {
        const auto first = pairs.begin() + static_cast<std::ptrdiff_t>(starts[bucket]);
        const auto last = bucket + 1 < bucket_count
                              ? pairs.begin() + static_cast<std::ptrdiff_t>(starts[bucket + 1])
                              : pairs.end();
        if (last - first < 2) continue;
        if (buffer.size() < static_cast<std::size_t>(last - first))
            buffer.resize(static_cast<std::size_t>(last - first));
        scatter_on_digit(first, last, buffer.begin(), cut, 0);
        scatter_on_digit(buffer.begin(), buffer.begin() + (last - first), first, cut, 1);
        order_cut_ties(first, last, cut);
    }
}

// Twice the mean rank of a tie group at sorted places first..last, minus twice the mean of
// all ranks (n + 1): an integer, so that every sum below is exact.
std::int64_t centred_twice_rank(std::size_t first, std::size_t last, std::size_t n) {
    return static_cast<std::int64_t>(first + last + 1) - static_cast<std::int64_t>(n);
}

// Sorted places first..last of the tie group that starts at first.
std::size_t tie_group_end(const std::vector<Distance_pair>& pairs, std::size_t first, Field field) {
    std::size_t last = first;
    while (last + 1 < pairs.size() && pairs[last + 1].*field == pairs[first].*field) ++last;
    return last;
}

// Replaces every target by its centred twice-rank; returns the sum of their squares.
wide_sum rank_targets(std::vector<Distance_pair>& pairs, std::vector<Distance_pair>& scratch) {
    radix_sort_by(pairs, scratch, &Distance_pair::target);
    wide_sum squares = 0;
    for (std::size_t first = 0; first < pairs.size();) {
        const std::size_t last = tie_group_end(pairs, first, &Distance_pair::target);
        const std::int64_t rank = centred_twice_rank(first, last, pairs.size());
        for (std::size_t k = first; k <= last; ++k) {
            pairs[k].target = static_cast<double>(rank);
            squares += static_cast<wide_sum>(rank) * rank;
        }
        first = last + 1;
    }
    return squares;
}

}  // namespace

double spearman_of(std::vector<Distance_pair>& pairs) {
    if (pairs.size() < 2) return std::numeric_limits<double>::quiet_NaN();
    std::vector<Distance_pair> scratch;
    const wide_sum target_squares = rank_targets(pairs, scratch);
    radix_sort_by(pairs, scratch, &Distance_pair::model);
    scratch = {};
    wide_sum model_squares = 0;
    wide_sum products = 0;
    for (std::size_t first = 0; first < pairs.size();) {
        const std::size_t last = tie_group_end(pairs, first, &Distance_pair::model);
        const std::int64_t rank = centred_twice_rank(first, last, pairs.size());
        for (std::size_t k = first; k <= last; ++k) {
            model_squares += static_cast<wide_sum>(rank) * rank;
            products += static_cast<wide_sum>(rank) * static_cast<std::int64_t>(pairs[k].target);
        }
        first = last + 1;
    }
    if (model_squares == 0 || target_squares == 0) return std::numeric_limits<double>::quiet_NaN();
    const long double scale = std::sqrt(static_cast<long double>(model_squares)) *
                              std::sqrt(static_cast<long double>(target_squares));
    return static_cast<double>(static_cast<long double>(products) / scale);
}
