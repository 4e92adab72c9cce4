#include "chromlat/model/exclusion_grid.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Sites stay inside this range on every axis, so that a brick coordinate fits in 21 bits
// with room for the offsets of the largest radius.
constexpr double largest_site = 4194240.0;  // 2^22 - 64
constexpr std::int64_t brick_bias = std::int64_t{1} << 20;
constexpr std::uint64_t used_key_bit = std::uint64_t{1} << 63;
constexpr int first_table_bits = 8;  // 256 slots

// floor(value + 0.5) by truncation: without SSE4.1 std::floor is a library call, and this
// runs for every candidate of every step.
std::int32_t axis_site(double value) {
#if defined(__SSE2__)
    // The compiler turns the clamps written out below into branches around the truncation;
    // maxsd and minsd clamp the same way, NaN included, without them.
    __m128d shifted = _mm_add_sd(_mm_set_sd(value), _mm_set_sd(0.5));
    shifted = _mm_min_sd(_mm_max_sd(shifted, _mm_set_sd(-largest_site)), _mm_set_sd(largest_site));
    const std::int32_t truncated = _mm_cvttsd_si32(shifted);
    return truncated - _mm_comigt_sd(_mm_cvtsi32_sd(shifted, truncated), shifted);
#else
    double shifted = value + 0.5;
    shifted = shifted > -largest_site ? shifted : -largest_site;  // NaN too
    shifted = shifted < largest_site ? shifted : largest_site;
    const std::int32_t truncated = static_cast<std::int32_t>(shifted);
    return truncated - (static_cast<double>(truncated) > shifted ? 1 : 0);
#endif
}

std::uint64_t squared_length(std::int64_t dx, std::int64_t dy, std::int64_t dz) {
    return static_cast<std::uint64_t>(dx * dx + dy * dy + dz * dz);
}

// Fibonacci hashing: one multiply spreads the structured bits of a brick key over the high
// bits, which pick the slot.
std::size_t table_index(std::uint64_t key, int table_bits) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - table_bits));
}

}  // namespace

Lattice_site site_of(double x, double y, double z) {
#if defined(__SSE2__)
    // x and y side by side, as axis_site rounds each.
    __m128d shifted = _mm_add_pd(_mm_set_pd(y, x), _mm_set1_pd(0.5));
    shifted = _mm_min_pd(_mm_max_pd(shifted, _mm_set1_pd(-largest_site)), _mm_set1_pd(largest_site));
    const __m128i truncated = _mm_cvttpd_epi32(shifted);
    const __m128i above = _mm_castpd_si128(_mm_cmpgt_pd(_mm_cvtepi32_pd(truncated), shifted));
    const __m128i floored = _mm_add_epi32(truncated, _mm_shuffle_epi32(above, _MM_SHUFFLE(3, 3, 2, 0)));
    return Lattice_site{_mm_cvtsi128_si32(floored), _mm_cvtsi128_si32(_mm_srli_si128(floored, 4)),
                        axis_site(z)};
#else
    return Lattice_site{axis_site(x), axis_site(y), axis_site(z)};
#endif
}

void Exclusion_grid::reset(double radius) {
    if (radius > max_exclusion_radius) throw std::invalid_argument("exclusion radius above 2 lattice units");
    radius_ = radius > 0.0 ? radius : 0.0;
    offsets_.clear();
    beads_.clear();
    table_bits_ = first_table_bits;
    slots_.assign(std::size_t{1} << table_bits_, Slot{});
    bricks_.clear();
    crowded_sites_ = 0;
    counts_kept_ = true;
    std::fill(std::begin(window_masks_), std::end(window_masks_), std::uint64_t{0});
    for (auto& keep : keep_masks_) std::fill(std::begin(keep), std::end(keep), std::uint64_t{0});
    if (!active()) return;
    const int reach = static_cast<int>(std::ceil(radius_));
    for (int dx = -reach; dx <= reach; ++dx)
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dz = -reach; dz <= reach; ++dz)
                if (too_close(Lattice_site{0, 0, 0}, Lattice_site{dx, dy, dz}))
                    offsets_.push_back(Lattice_site{dx, dy, dz});
    // Up to 2 no offset has a component beyond 1: a square of 4 is not below 2 * 2.
    for (const Lattice_site& offset : offsets_)
        window_masks_[offset.x + 1] |= std::uint64_t{1} << (16 * (offset.y + 1) + offset.z + 1);
    counts_kept_ = !bits_kept();
    for (auto& keep : keep_masks_) std::copy(std::begin(window_masks_), std::end(window_masks_), keep);
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dz = -1; dz <= 1; ++dz)
                keep_masks_[direction(dx, dy, dz)][dx + 1] &= ~(std::uint64_t{1} << (16 * (dy + 1) + dz + 1));
}

void Exclusion_grid::reset(double radius, const Double_list& chain) {
    reset(radius);
    if (!active()) return;
    beads_.reserve(chain.size());
    for (std::size_t k = 0; k < chain.size(); ++k) add_bead(site_of(chain.point(k)));
}

bool Exclusion_grid::too_close(const Lattice_site& a, const Lattice_site& b) const {
    const double squared = static_cast<double>(
        squared_length(std::int64_t{a.x} - b.x, std::int64_t{a.y} - b.y, std::int64_t{a.z} - b.z));
    return squared < radius_ * radius_;
}

namespace {

std::uint64_t key_of_brick(std::int32_t x, std::int32_t y, std::int32_t z) {
    const auto axis = [](std::int32_t value) { return static_cast<std::uint64_t>(value + brick_bias); };
    return used_key_bit | axis(x) << 42 | axis(y) << 21 | axis(z);
}

std::uint64_t brick_key(const Lattice_site& site, int shift_xy, int shift_z) {
    return key_of_brick(site.x >> shift_xy, site.y >> shift_xy, site.z >> shift_z);
}

// For a site within two of the faces of its brick given by (i, j, k) (each -1, 0 or 1: the low
// face, none, the high face), the bricks beyond those faces that copy its bit: their directions,
// and where they hold it relative to where its own brick does.
struct Copies {
    int count = 0;
    int directions[7] = {};
    int row_shifts[7] = {};
    int bit_shifts[7] = {};
};

struct Copy_table {
    Copies by_faces[27] = {};
    constexpr Copy_table(int edge_xy, int edge_z, int row_stride) {
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j)
                for (int k = -1; k <= 1; ++k) {
                    Copies& copies = by_faces[(i + 1) * 9 + (j + 1) * 3 + k + 1];
                    for (int a = 0; a <= (i != 0); ++a)
                        for (int b = 0; b <= (j != 0); ++b)
                            for (int c = 0; c <= (k != 0); ++c) {
                                if (a + b + c == 0) continue;
                                const int step[3] = {a * i, b * j, c * k};
                                copies.directions[copies.count] =
                                    (step[0] + 1) * 9 + (step[1] + 1) * 3 + step[2] + 1;
                                copies.row_shifts[copies.count] = -edge_xy * (step[0] * row_stride + step[1]);
                                copies.bit_shifts[copies.count++] = -edge_z * step[2];
                            }
                }
    }
};

}  // namespace

const Exclusion_grid::Brick* Exclusion_grid::find_brick(std::uint64_t key) const {
    for (std::size_t slot = table_index(key, table_bits_);; slot = (slot + 1) & (slots_.size() - 1)) {
        if (slots_[slot].key == key) return &bricks_[slots_[slot].brick];
        if (slots_[slot].key == 0) return nullptr;
    }
}

void Exclusion_grid::grow_table() {
    std::vector<Slot> old_slots(slots_.size() * 2);
    old_slots.swap(slots_);
    ++table_bits_;
    for (const Slot& old : old_slots) {
        if (old.key == 0) continue;
        std::size_t slot = table_index(old.key, table_bits_);
        while (slots_[slot].key != 0) slot = (slot + 1) & (slots_.size() - 1);
        slots_[slot] = old;
    }
}

std::uint32_t Exclusion_grid::brick_index_for(const Lattice_site& site) {
    // Bricks are never removed: a chain wanders over a bounded volume, and an emptied brick
    // is likely to be entered again.
    const std::uint64_t key = brick_key(site, shift_xy, shift_z);
    std::size_t slot = table_index(key, table_bits_);
    for (; slots_[slot].key != 0; slot = (slot + 1) & (slots_.size() - 1))
        if (slots_[slot].key == key) return slots_[slot].brick;
    if (2 * (bricks_.size() + 1) > slots_.size()) {
        grow_table();
        return brick_index_for(site);
    }
    const auto brick = static_cast<std::uint32_t>(bricks_.size());
    slots_[slot] = Slot{key, brick};
    bricks_.push_back(Brick{});
    link(brick, site);
    if (bits_kept()) copy_surroundings(brick);
    return brick;
}

void Exclusion_grid::link(std::uint32_t brick, const Lattice_site& brick_site) {
    std::fill(std::begin(bricks_[brick].beside), std::end(bricks_[brick].beside), no_brick);
    bricks_[brick].beside[direction(0, 0, 0)] = brick;
    const std::int32_t at[3] = {brick_site.x >> shift_xy, brick_site.y >> shift_xy, brick_site.z >> shift_z};
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            for (int k = -1; k <= 1; ++k) {
                if ((i | j | k) == 0) continue;
                const Brick* beside = find_brick(key_of_brick(at[0] + i, at[1] + j, at[2] + k));
                if (beside == nullptr) continue;
                const auto other = static_cast<std::uint32_t>(beside - bricks_.data());
                bricks_[brick].beside[direction(i, j, k)] = other;
                bricks_[other].beside[direction(-i, -j, -k)] = brick;
            }
}

// A new brick's own sites are empty; the layers around them copy the bricks beside it, row by
// row: a row of three bricks' bits, each brick giving its own sites that fall in this one's.
void Exclusion_grid::copy_surroundings(std::uint32_t brick) {
    const auto side = [](int local_value) {
        return local_value < halo ? -1 : local_value >= edge_xy + halo ? 1 : 0;
    };
    static constexpr Row below = (1u << halo) - 1;            // z from 0 to halo - 1
    static constexpr Row own = ((1u << edge_z) - 1) << halo;  // the brick's own z
    static constexpr Row above = static_cast<Row>(below << (edge_z + halo));
    for (int x = 0; x < stored_xy; ++x)
        for (int y = 0; y < stored_xy; ++y) {
            const int i = side(x), j = side(y);
            const int source_row = row_index(x - edge_xy * i, y - edge_xy * j);
            Row copied = 0;
            for (int k = -1; k <= 1; ++k) {
                if ((i | j | k) == 0) continue;
                const std::uint32_t beside = bricks_[brick].beside[direction(i, j, k)];
                if (beside == no_brick) continue;
                const unsigned held = bricks_[beside].rows[source_row];
                copied |= static_cast<Row>(k < 0   ? (held >> edge_z) & below
                                           : k > 0 ? (held << edge_z) & above
                                                   : held & own);
            }
            bricks_[brick].rows[row_index(x, y)] = copied;
        }
}

int Exclusion_grid::direction_between(const Lattice_site& site, const Lattice_site& near) {
    const int i = (site.x >> shift_xy) - (near.x >> shift_xy);
    const int j = (site.y >> shift_xy) - (near.y >> shift_xy);
    const int k = (site.z >> shift_z) - (near.z >> shift_z);
    if (std::abs(i) > 1 || std::abs(j) > 1 || std::abs(k) > 1) return -1;
    return direction(i, j, k);
}

const Exclusion_grid::Brick* Exclusion_grid::brick_near(const Lattice_site& site, const Lattice_site& near,
                                                        std::uint32_t near_brick) const {
    const int towards = direction_between(site, near);
    if (towards < 0) return find_brick(brick_key(site, shift_xy, shift_z));
    const std::uint32_t brick = bricks_[near_brick].beside[towards];
    return brick == no_brick ? nullptr : &bricks_[brick];
}

int Exclusion_grid::beads_on(const Lattice_site& site) const {
    const Brick* brick = find_brick(brick_key(site, shift_xy, shift_z));
    if (brick == nullptr) return 0;
    return counts_kept_ ? brick->counts[count_index(site)] : held(*brick, site);
}

void Exclusion_grid::prefetch_around(std::size_t bead) const {
#if defined(__GNUC__)
    // The bits that decide the bead's candidates, the rows of the 5 x 5 x 5 block around it
    // that its brick stores, and the count the move changes. Rows (x - 2, y - 2) to (x + 2,
    // y + 3), the last that a candidate's words reach: every line holding them holds one row
    // of a stride of a line's width, or the last.
    static constexpr int stored_rows = stored_xy * stored_xy;
    static constexpr int rows_per_line = 64 / static_cast<int>(sizeof(Row));
    const Bead_place& place = beads_[bead];
    const Brick& brick = bricks_[place.brick];
    if (bits_kept()) {
        const int x = local_xy(place.site.x), y = local_xy(place.site.y);
        const int first = row_index(x - 2, y - 2);
        const int last = std::min(row_index(x + 2, y + 3), stored_rows - 1);
        for (int row = first; row < last; row += rows_per_line) __builtin_prefetch(brick.rows + row);
        __builtin_prefetch(brick.rows + last);
    }
    if (counts_kept_) __builtin_prefetch(brick.counts + count_index(place.site));
#else
    static_cast<void>(bead);
#endif
}

// The three layers of a block from the row of its low corner, each as its three rows of bits
// in one word, shifted so that bit 16 (dy + 1) + dz + 1 stands for the site (dx, dy, dz) from
// the block's centre.
void Exclusion_grid::read_block(const Row* corner, int shift, std::uint64_t (&words)[3]) {
    static_assert(std::endian::native == std::endian::little, "a word's low bytes hold its first row");
    for (int layer = 0; layer < 3; ++layer) {
        std::memcpy(&words[layer], corner + layer * stored_xy, sizeof words[0]);
        words[layer] >>= shift;
    }
}

void Exclusion_grid::block_words(const Brick& brick, const Lattice_site& site, std::uint64_t (&words)[3]) {
    read_block(brick.rows + row_index(local_xy(site.x) - 1, local_xy(site.y) - 1), local_z(site.z) - 1,
               words);
}

int Exclusion_grid::own_in_block(const Lattice_site& site, const Lattice_site& own) {
    // Shifted by 1, an offset beyond the block wraps to a large unsigned value.
    const auto ox = static_cast<std::uint32_t>(own.x - site.x + 1);
    const auto oy = static_cast<std::uint32_t>(own.y - site.y + 1);
    const auto oz = static_cast<std::uint32_t>(own.z - site.z + 1);
    if ((ox > 2) | (oy > 2) | (oz > 2)) return -1;
    return static_cast<int>(ox * 9 + oy * 3 + oz);
}

bool Exclusion_grid::held_in(const std::uint64_t (&words)[3], const std::uint64_t (&keep)[3]) {
    return ((words[0] & keep[0]) | (words[1] & keep[1]) | (words[2] & keep[2])) != 0;
}

int Exclusion_grid::beads_near(const Lattice_site& site) const {
    if (!active()) return 0;
    int near = 0;
    if (bits_decide()) {
        // One bead per held site: the held sites too close are the beads too close.
        if (const Brick* brick = find_brick(brick_key(site, shift_xy, shift_z))) {
            std::uint64_t words[3];
            block_words(*brick, site, words);
            for (int layer = 0; layer < 3; ++layer)
                near += std::popcount(words[layer] & window_masks_[layer]);
            return near;
        }
    }
    for (const Lattice_site& offset : offsets_)
        near += beads_on(Lattice_site{site.x + offset.x, site.y + offset.y, site.z + offset.z});
    return near;
}

// The bead at own, when it lies in the block around site, is taken out of its layer's word.
bool Exclusion_grid::others_near(const Brick& brick, const Lattice_site& site,
                                 const Lattice_site& own) const {
    const int own_at = own_in_block(site, own);
    std::uint64_t words[3];
    block_words(brick, site, words);
    return held_in(words, own_at < 0 ? window_masks_ : keep_masks_[own_at]);
}

bool Exclusion_grid::free_for(std::size_t bead, const Lattice_site& site) const {
    const Bead_place& place = beads_[bead];
    const Lattice_site& own = place.site;
    const Brick* brick = same_brick(site, own) ? &bricks_[place.brick] : brick_near(site, own, place.brick);
    if (offsets_.size() == 1) {  // up to radius 1 a bead is too close to its own site alone
        const int on = brick == nullptr ? 0 : brick->counts[count_index(site)];
        return on - (site == own ? 1 : 0) == 0;
    }
    // Without a brick no bead ever stood on the site's own sites, yet some may stand around it.
    if (bits_decide() && brick != nullptr) return !others_near(*brick, site, own);
    return beads_near(site) - (too_close(site, own) ? 1 : 0) == 0;
}

Exclusion_grid::Bead_block Exclusion_grid::bead_block(std::size_t bead) const {
    const Bead_place& place = beads_[bead];
    return Bead_block{place.site,
                      bricks_[place.brick].rows + row_index(local_xy(place.site.x), local_xy(place.site.y)),
                      local_z(place.site.z)};
}

inline bool Exclusion_grid::candidate_free(std::size_t bead, const Bead_block& block,
                                           const Lattice_site& site) const {
    // Beyond the block only where an off-lattice bead's candidate rounds past the next site.
    const int own_at = own_in_block(site, block.own);
    if (own_at < 0) return free_for(bead, site);
    static_assert(halo >= 2, "the block around a site beside the bead lies in the bead's brick");
    // Per direction of the bead from the site, the site's block corner from the bead's row, and
    // the site's z from the bead's.
    struct Corner {
        int row;
        int z;
    };
    static constexpr auto corners = [] {
        std::array<Corner, 27> table{};
        for (int ox = 0; ox < 3; ++ox)
            for (int oy = 0; oy < 3; ++oy)
                for (int oz = 0; oz < 3; ++oz)
                    table[ox * 9 + oy * 3 + oz] = Corner{-ox * stored_xy - oy, 1 - oz};
        return table;
    }();
    const Corner& corner = corners[own_at];
    std::uint64_t words[3];
    read_block(block.centre + corner.row, block.z + corner.z - 1, words);
    return !held_in(words, keep_masks_[own_at]);
}

namespace {

// A uniform index below size. The division is in 32 bits, which gives the remainders of the
// engine's own draws in fewer cycles.
std::ptrdiff_t draw_index(std::mt19937& generator, std::size_t size) {
    return static_cast<std::ptrdiff_t>(static_cast<std::uint32_t>(generator()) %
                                       static_cast<std::uint32_t>(size));
}

template <typename Is_free>
void keep_free(Point_list& candidates, Is_free is_free) {
    std::size_t kept = 0;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const Point candidate = candidates[k];
        candidates[kept] = candidate;
        kept += is_free(site_of(candidate));
    }
    candidates.resize(kept);
}

// Drawing among all candidates until a free one comes up is uniform over the free ones, and so
// is drawing among the free ones once the quick draws have failed.
template <int quick_draws, typename Is_free>
std::ptrdiff_t draw_among_free(Point_list& candidates, std::mt19937& generator, Is_free is_free) {
    for (int attempt = 0; attempt < quick_draws; ++attempt) {
        const std::ptrdiff_t k = draw_index(generator, candidates.size());
        if (is_free(site_of(candidates[static_cast<std::size_t>(k)]))) return k;
    }
    keep_free(candidates, is_free);
    if (candidates.empty()) return -1;
    return draw_index(generator, candidates.size());
}

}  // namespace

void Exclusion_grid::drop_blocked(std::size_t bead, Point_list& candidates) const {
    if (!active()) return;
    if (bits_decide()) {
        const Bead_block block = bead_block(bead);
        keep_free(candidates, [&](const Lattice_site& site) { return candidate_free(bead, block, site); });
        return;
    }
    keep_free(candidates, [&](const Lattice_site& site) { return free_for(bead, site); });
}

std::ptrdiff_t Exclusion_grid::draw_free(std::size_t bead, Point_list& candidates,
                                         std::mt19937& generator) const {
    if (candidates.empty()) return -1;
    if (!active()) return draw_index(generator, candidates.size());
    if (bits_decide()) {
        const Bead_block block = bead_block(bead);
        return draw_among_free<quick_draws>(candidates, generator, [&](const Lattice_site& site) {
            return candidate_free(bead, block, site);
        });
    }
    return draw_among_free<quick_draws>(candidates, generator,
                                        [&](const Lattice_site& site) { return free_for(bead, site); });
}

// Until now each held site held one bead.
void Exclusion_grid::make_counts() {
    for (Brick& brick : bricks_)
        for (int x = 0; x < edge_xy; ++x)
            for (int y = 0; y < edge_xy; ++y)
                for (int z = 0; z < edge_z; ++z) {
                    const Lattice_site site{x, y, z};
                    brick.counts[count_index(site)] = held(brick, site) ? 1 : 0;
                }
    counts_kept_ = true;
}

// A site's bit changes when its count leaves or reaches 0, and a site within two of a face of
// its brick also has its bit in the bricks beyond that face.
void Exclusion_grid::change_beads_on(const Lattice_site& site, int change, std::uint32_t brick) {
    if (!counts_kept_) {
        // Each held site holds one bead: a bead leaving empties its site, and one entering an
        // empty site fills it. One entering a held site needs the counts from then on.
        if (change < 0 || !held(bricks_[brick], site)) {
            flip_bit(site, brick);
            return;
        }
        make_counts();
    }
    Count& count = bricks_[brick].counts[count_index(site)];
    if (change > 0 && count == std::numeric_limits<Count>::max())
        throw std::overflow_error("too many beads on one lattice site");
    const int before = count;
    count = static_cast<Count>(count + change);
    const int after = count;
    if (bits_kept() && (before == 0) != (after == 0)) flip_bit(site, brick);
    if ((before > 1) != (after > 1)) crowded_sites_ = after > 1 ? crowded_sites_ + 1 : crowded_sites_ - 1;
}

// The bit and its copies change together, and only when the site fills or empties: a flip.
void Exclusion_grid::flip_bit(const Lattice_site& site, std::uint32_t brick) {
    static constexpr Copy_table table(edge_xy, edge_z, stored_xy);
    // Per coordinate within its brick, the face it is copied across plus one: 0 the low face,
    // 1 none, 2 the high face.
    static constexpr auto faces = [](int edge) {
        std::array<int, edge_xy> plus_one{};
        for (int v = 0; v < edge; ++v) plus_one[v] = v < halo ? 0 : v >= edge - halo ? 2 : 1;
        return plus_one;
    };
    static constexpr auto face_xy = faces(edge_xy), face_z = faces(edge_z);
    const int row = row_index(local_xy(site.x), local_xy(site.y));
    const int z = local_z(site.z);
    bricks_[brick].rows[row] ^= static_cast<Row>(1u << z);
    const Copies& copies = table.by_faces[face_xy[site.x & mask_xy] * 9 + face_xy[site.y & mask_xy] * 3 +
                                          face_z[site.z & mask_z]];
    const std::uint32_t* beside = bricks_[brick].beside;
    for (int n = 0; n < copies.count; ++n) {
        const std::uint32_t other = beside[copies.directions[n]];
        if (other != no_brick)
            bricks_[other].rows[row + copies.row_shifts[n]] ^=
                static_cast<Row>(1u << (z + copies.bit_shifts[n]));
    }
}

void Exclusion_grid::add_bead(const Lattice_site& site) {
    const std::uint32_t brick = brick_index_for(site);
    change_beads_on(site, +1, brick);
    beads_.push_back(Bead_place{site, brick});
}

void Exclusion_grid::move_bead(std::size_t bead, const Lattice_site& site) {
    const Lattice_site from = beads_[bead].site;
    const std::uint32_t from_brick = beads_[bead].brick;
    std::uint32_t to_brick = from_brick;
    if (!same_brick(site, from)) {
        const int towards = direction_between(site, from);
        to_brick = towards < 0 ? no_brick : bricks_[from_brick].beside[towards];
        if (to_brick == no_brick) to_brick = brick_index_for(site);
    }
    // Entering first: a refused count leaves the grid as it was.
    change_beads_on(site, +1, to_brick);
    change_beads_on(from, -1, from_brick);
    beads_[bead] = Bead_place{site, to_brick};
}

Point Exclusion_grid::nearest_free_point(const Point& point) const {
    for (int reach = 0;; ++reach) {
        bool found = false;
        std::uint64_t best_squared = 0;
        Point best{};
        for (int dx = -reach; dx <= reach; ++dx)
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dz = -reach; dz <= reach; ++dz) {
                    if (std::max({std::abs(dx), std::abs(dy), std::abs(dz)}) != reach) continue;
                    const std::uint64_t squared = squared_length(dx, dy, dz);
                    if (found && squared >= best_squared) continue;
                    const Point shifted{point.x + dx, point.y + dy, point.z + dz};
                    if (!free(site_of(shifted))) continue;
                    found = true;
                    best_squared = squared;
                    best = shifted;
                }
        if (found) return best;
    }
}
