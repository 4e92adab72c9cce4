#include "model/exclusion_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Sites stay inside this range on every axis, so that a brick coordinate fits in 21 bits
// with room for the offsets of the largest radius.
constexpr double largest_site = 4194240.0;  // 2^22 - 64
constexpr double largest_radius = 8.0;      // lattice units
constexpr std::int64_t brick_bias = std::int64_t{1} << 20;
constexpr std::uint64_t used_key_bit = std::uint64_t{1} << 63;
constexpr std::size_t first_table_size = 256;

// floor(value + 0.5) by truncation: without SSE4.1 std::floor is a library call, and this
// runs for every candidate of every step.
std::int32_t axis_site(double value) {
    const double shifted = value + 0.5;
    if (!(shifted > -largest_site)) return static_cast<std::int32_t>(-largest_site);  // NaN too
    if (shifted >= largest_site) return static_cast<std::int32_t>(largest_site);
    const std::int32_t truncated = static_cast<std::int32_t>(shifted);
    return truncated - (static_cast<double>(truncated) > shifted ? 1 : 0);
}

std::uint64_t squared_length(std::int64_t dx, std::int64_t dy, std::int64_t dz) {
    return static_cast<std::uint64_t>(dx * dx + dy * dy + dz * dz);
}

// The finaliser of splitmix64: brick keys differ in few, structured bits.
std::size_t table_index(std::uint64_t key, std::size_t table_size) {
    key = (key ^ (key >> 30)) * 0xBF58476D1CE4E5B9ull;
    key = (key ^ (key >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::size_t>(key ^ (key >> 31)) & (table_size - 1);
}

}  // namespace

Lattice_site site_of(double x, double y, double z) {
    return Lattice_site{axis_site(x), axis_site(y), axis_site(z)};
}

void Exclusion_grid::reset(double radius) {
    if (radius > largest_radius) throw std::invalid_argument("exclusion radius above 8 lattice units");
    radius_ = radius > 0.0 ? radius : 0.0;
    offsets_.clear();
    bead_sites_.clear();
    slots_.assign(first_table_size, Slot{});
    bricks_.clear();
    std::fill(std::begin(own_share_), std::end(own_share_), Count{0});
    if (!active()) return;
    const int reach = static_cast<int>(std::ceil(radius_));
    for (int dx = -reach; dx <= reach; ++dx)
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dz = -reach; dz <= reach; ++dz)
                if (too_close(Lattice_site{0, 0, 0}, Lattice_site{dx, dy, dz}))
                    offsets_.push_back(Lattice_site{dx, dy, dz});
    int n = 0;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dz = -1; dz <= 1; ++dz)
                own_share_[n++] = too_close(Lattice_site{0, 0, 0}, Lattice_site{dx, dy, dz});
    // Past a handful of offsets, looking the block's bricks up once beats one lookup per offset.
    offsets_fit_block_ = radius_ <= 2.0 && offsets_.size() > 8;
}

void Exclusion_grid::reset(double radius, const Double_list& chain) {
    reset(radius);
    if (!active()) return;
    bead_sites_.reserve(chain.xs.size());
    for (std::size_t k = 0; k < chain.xs.size(); ++k)
        add_bead(site_of(chain.xs[k], chain.ys[k], chain.zs[k]));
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

std::uint64_t brick_key(const Lattice_site& site, int shift) {
    return key_of_brick(site.x >> shift, site.y >> shift, site.z >> shift);
}

int index_in_brick(const Lattice_site& site, int shift) {
    const std::int32_t mask = (1 << shift) - 1;
    return (site.x & mask) << (2 * shift) | (site.y & mask) << shift | (site.z & mask);
}

// Bit n set where entry n of the two blocks differs.
std::uint32_t differing_entries(const std::uint8_t (&a)[32], const std::uint8_t (&b)[32]) {
    constexpr std::uint32_t block_bits = (std::uint32_t{1} << 27) - 1;
#if defined(__SSE2__)
    const auto equal_in = [&](int first) {
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + first));
        const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + first));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(left, right)));
    };
    return ~(equal_in(0) | equal_in(16) << 16) & block_bits;
#else
    std::uint32_t differing = 0;
    for (int n = 0; n < 27; ++n) differing |= static_cast<std::uint32_t>(a[n] != b[n]) << n;
    return differing & block_bits;
#endif
}

}  // namespace

const Exclusion_grid::Brick* Exclusion_grid::find_brick(std::uint64_t key) const {
    for (std::size_t slot = table_index(key, slots_.size());; slot = (slot + 1) & (slots_.size() - 1)) {
        if (slots_[slot].key == key) return &bricks_[slots_[slot].brick];
        if (slots_[slot].key == 0) return nullptr;
    }
}

void Exclusion_grid::grow_table() {
    std::vector<Slot> old_slots(slots_.size() * 2);
    old_slots.swap(slots_);
    for (const Slot& old : old_slots) {
        if (old.key == 0) continue;
        std::size_t slot = table_index(old.key, slots_.size());
        while (slots_[slot].key != 0) slot = (slot + 1) & (slots_.size() - 1);
        slots_[slot] = old;
    }
}

std::uint32_t Exclusion_grid::brick_index_for(std::uint64_t key) {
    // Bricks are never removed: a chain wanders over a bounded volume, and an emptied brick
    // is likely to be entered again.
    std::size_t slot = table_index(key, slots_.size());
    for (; slots_[slot].key != 0; slot = (slot + 1) & (slots_.size() - 1))
        if (slots_[slot].key == key) return slots_[slot].brick;
    if (2 * (bricks_.size() + 1) > slots_.size()) {
        grow_table();
        return brick_index_for(key);
    }
    slots_[slot] = Slot{key, static_cast<std::uint32_t>(bricks_.size())};
    bricks_.push_back(Brick{});
    return slots_[slot].brick;
}

int Exclusion_grid::beads_near(const Lattice_site& site) const {
    if (slots_.empty()) return 0;
    const Brick* brick = find_brick(brick_key(site, brick_shift));
    return brick == nullptr ? 0 : brick->counts[index_in_brick(site, brick_shift)];
}

bool Exclusion_grid::free_for(std::size_t bead, const Lattice_site& site) const {
    return beads_near(site) - (too_close(site, bead_sites_[bead]) ? 1 : 0) == 0;
}

Exclusion_grid::Block_bricks Exclusion_grid::bricks_spanning(const Lattice_site& first,
                                                             const Lattice_site& last) {
    Block_bricks block;
    const std::int32_t lows[3] = {first.x, first.y, first.z};
    const std::int32_t highs[3] = {last.x, last.y, last.z};
    for (int axis = 0; axis < 3; ++axis) {
        block.low[axis] = lows[axis] >> brick_shift;
        block.spans[axis] = (highs[axis] >> brick_shift) - block.low[axis] + 1;
    }
    return block;
}

Exclusion_grid::Block_layout Exclusion_grid::layout_of(const Lattice_site& centre,
                                                       const Block_bricks& block) {
    const std::int32_t axes[3] = {centre.x, centre.y, centre.z};
    const int mask = (1 << brick_shift) - 1;
    Block_layout layout;
    for (int axis = 0; axis < 3; ++axis)
        for (int d = 0; d < 3; ++d) {
            const std::int32_t value = axes[axis] + d - 1;
            layout.which[axis][d] = (value >> brick_shift) - block.low[axis];
            layout.part[axis][d] = (value & mask) << (brick_shift * (2 - axis));
        }
    return layout;
}

Exclusion_grid::Block_bricks Exclusion_grid::block_bricks(const Lattice_site& centre) {
    return bricks_spanning(Lattice_site{centre.x - 1, centre.y - 1, centre.z - 1},
                           Lattice_site{centre.x + 1, centre.y + 1, centre.z + 1});
}

void Exclusion_grid::gather_block(const Lattice_site& centre, Count (&near)[block_entries]) const {
    const Block_bricks block = block_bricks(centre);
    if (block.spans[0] == 1 && block.spans[1] == 1 && block.spans[2] == 1) {
        gather_inside_brick(centre, find_brick(key_of_brick(block.low[0], block.low[1], block.low[2])), near);
        return;
    }
    // A missing brick reads as one without beads, so that the loop below needs no test.
    static const Brick no_beads{};
    const Brick* bricks[2][2][2] = {};
    for (int i = 0; i < block.spans[0]; ++i)
        for (int j = 0; j < block.spans[1]; ++j)
            for (int k = 0; k < block.spans[2]; ++k) {
                const Brick* brick =
                    find_brick(key_of_brick(block.low[0] + i, block.low[1] + j, block.low[2] + k));
                bricks[i][j][k] = brick == nullptr ? &no_beads : brick;
            }
    const Block_layout layout = layout_of(centre, block);
    int n = 0;
    for (int dx = 0; dx < 3; ++dx)
        for (int dy = 0; dy < 3; ++dy) {
            const Brick* const* row = bricks[layout.which[0][dx]][layout.which[1][dy]];
            const int base = layout.part[0][dx] + layout.part[1][dy];
            for (int dz = 0; dz < 3; ++dz, ++n)
                near[n] = row[layout.which[2][dz]]->counts[base + layout.part[2][dz]];
        }
}

// Most blocks lie inside one brick: their 27 counts are three runs of three per x layer.
void Exclusion_grid::gather_inside_brick(const Lattice_site& centre, const Brick* brick,
                                         Count (&near)[block_entries]) {
    if (brick == nullptr) {
        std::fill(std::begin(near), std::end(near), Count{0});
        return;
    }
    const Count* first =
        brick->counts + index_in_brick(Lattice_site{centre.x - 1, centre.y - 1, centre.z - 1}, brick_shift);
    int n = 0;
    for (int dx = 0; dx < 3; ++dx)
        for (int dy = 0; dy < 3; ++dy)
            for (int dz = 0; dz < 3; ++dz)
                near[n++] = first[(dx << (2 * brick_shift)) + (dy << brick_shift) + dz];
}

Exclusion_grid::Block_view Exclusion_grid::view_around(std::size_t bead, const node& from) const {
    Block_view view;
    view.own = bead_sites_[bead];
    view.from = from;
    view.on_lattice = from.x == view.own.x && from.y == view.own.y && from.z == view.own.z;
    // Candidates are one step from the bead, so their counts come from the block around it;
    // the bead's own share of each count is known from the offset alone.
    Count near[block_entries] = {};
    gather_block(view.own, near);
    view.blocked = differing_entries(near, own_share_);
    return view;
}

bool Exclusion_grid::free_in(const Block_view& view, const node& candidate) const {
    if (view.on_lattice) {
        // A bead on a whole-number site has whole-number candidates one step away: the
        // offset names the block entry. Clamping keeps a broken promise inside the block.
        const int n =
            std::clamp(13 + static_cast<int>(9.0 * (candidate.x - view.from.x) +
                                             3.0 * (candidate.y - view.from.y) + (candidate.z - view.from.z)),
                       0, 26);
        return ((view.blocked >> n) & 1u) == 0;
    }
    const Lattice_site site = site_of(candidate);
    const int dx = site.x - view.own.x, dy = site.y - view.own.y, dz = site.z - view.own.z;
    if (static_cast<unsigned>(dx + 1) <= 2 && static_cast<unsigned>(dy + 1) <= 2 &&
        static_cast<unsigned>(dz + 1) <= 2)
        return ((view.blocked >> ((dx + 1) * 9 + (dy + 1) * 3 + (dz + 1))) & 1u) == 0;
    return beads_near(site) - (too_close(site, view.own) ? 1 : 0) == 0;
}

void Exclusion_grid::drop_blocked(std::size_t bead, const node& from, CandidateList& candidates) const {
    if (!active()) return;
    const Block_view view = view_around(bead, from);
    if (view.blocked != 0) keep_free(view, candidates);
}

void Exclusion_grid::keep_free(const Block_view& view, CandidateList& candidates) const {
    std::size_t kept = 0;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const node candidate = candidates[k];
        candidates[kept] = candidate;
        kept += free_in(view, candidate);
    }
    candidates.resize(kept);
}

std::ptrdiff_t Exclusion_grid::draw_free(std::size_t bead, const node& from, CandidateList& candidates,
                                         std::mt19937& generator) const {
    if (candidates.empty()) return -1;
    if (!active()) return static_cast<std::ptrdiff_t>(generator() % candidates.size());
    const Block_view view = view_around(bead, from);
    if (view.blocked == 0) return static_cast<std::ptrdiff_t>(generator() % candidates.size());
    // Drawing among all candidates until a free one comes up is uniform over the free ones,
    // and so is drawing among the free ones once the quick draws have failed.
    for (int attempt = 0; attempt < quick_draws; ++attempt) {
        const std::size_t k = generator() % candidates.size();
        if (free_in(view, candidates[k])) return static_cast<std::ptrdiff_t>(k);
    }
    keep_free(view, candidates);
    if (candidates.empty()) return -1;
    return static_cast<std::ptrdiff_t>(generator() % candidates.size());
}

void Exclusion_grid::change_count(Count& count, int change) {
    if (change > 0 && count == std::numeric_limits<Count>::max())
        throw std::overflow_error("too many beads near one lattice site");
    count = static_cast<Count>(count + change);
}

void Exclusion_grid::add_counts(const Lattice_site& centre, int change) {
    if (offsets_fit_block_) {
        add_block_counts(centre, change);
        return;
    }
    std::uint64_t cached_key = 0;
    std::uint32_t cached = 0;
    for (const Lattice_site& offset : offsets_) {
        const Lattice_site site{centre.x + offset.x, centre.y + offset.y, centre.z + offset.z};
        const std::uint64_t key = brick_key(site, brick_shift);
        if (key != cached_key) {
            cached_key = key;
            cached = brick_index_for(key);
        }
        change_count(bricks_[cached].counts[index_in_brick(site, brick_shift)], change);
    }
}

// The offsets of a radius up to 2 lie in the 3 x 3 x 3 block: its one or two bricks per
// axis are looked up once.
void Exclusion_grid::add_block_counts(const Lattice_site& centre, int change) {
    const Block_bricks block = block_bricks(centre);
    Brick_indices bricks;
    index_bricks(block, bricks);
    add_block_counts(centre, change, block, bricks);
}

void Exclusion_grid::index_bricks(const Block_bricks& block, Brick_indices& bricks) {
    for (int i = 0; i < block.spans[0]; ++i)
        for (int j = 0; j < block.spans[1]; ++j)
            for (int k = 0; k < block.spans[2]; ++k)
                bricks.index[i][j][k] =
                    brick_index_for(key_of_brick(block.low[0] + i, block.low[1] + j, block.low[2] + k));
}

void Exclusion_grid::add_block_counts(const Lattice_site& centre, int change, const Block_bricks& block,
                                      const Brick_indices& bricks) {
    const bool inside_one_brick = ((centre.x - 1) >> brick_shift) == ((centre.x + 1) >> brick_shift) &&
                                  ((centre.y - 1) >> brick_shift) == ((centre.y + 1) >> brick_shift) &&
                                  ((centre.z - 1) >> brick_shift) == ((centre.z + 1) >> brick_shift);
    if (inside_one_brick) {
        Brick& brick = bricks_[bricks.index[(centre.x >> brick_shift) - block.low[0]]
                                           [(centre.y >> brick_shift) - block.low[1]]
                                           [(centre.z >> brick_shift) - block.low[2]]];
        add_counts_inside_brick(centre, change, brick);
        return;
    }
    const Block_layout layout = layout_of(centre, block);
    int n = 0;
    for (int dx = 0; dx < 3; ++dx)
        for (int dy = 0; dy < 3; ++dy) {
            const std::uint32_t* row = bricks.index[layout.which[0][dx]][layout.which[1][dy]];
            const int base = layout.part[0][dx] + layout.part[1][dy];
            for (int dz = 0; dz < 3; ++dz, ++n)
                if (own_share_[n])
                    change_count(bricks_[row[layout.which[2][dz]]].counts[base + layout.part[2][dz]], change);
        }
}

void Exclusion_grid::add_counts_inside_brick(const Lattice_site& centre, int change, Brick& brick) {
    Count* first =
        brick.counts + index_in_brick(Lattice_site{centre.x - 1, centre.y - 1, centre.z - 1}, brick_shift);
    int n = 0;
    for (int dx = 0; dx < 3; ++dx)
        for (int dy = 0; dy < 3; ++dy)
            for (int dz = 0; dz < 3; ++dz, ++n)
                if (own_share_[n])
                    change_count(first[(dx << (2 * brick_shift)) + (dy << brick_shift) + dz], change);
}

void Exclusion_grid::add_bead(const Lattice_site& site) {
    bead_sites_.push_back(site);
    add_counts(site, +1);
}

void Exclusion_grid::move_bead(std::size_t bead, const Lattice_site& site) {
    const Lattice_site from = bead_sites_[bead];
    bead_sites_[bead] = site;
    const bool one_step =
        std::abs(site.x - from.x) <= 1 && std::abs(site.y - from.y) <= 1 && std::abs(site.z - from.z) <= 1;
    if (!offsets_fit_block_ || !one_step) {
        add_counts(from, -1);
        add_counts(site, +1);
        return;
    }
    // A step's two blocks lie in one box at most 4 sites wide: its bricks are looked up once.
    const Block_bricks block =
        bricks_spanning(Lattice_site{std::min(from.x, site.x) - 1, std::min(from.y, site.y) - 1,
                                     std::min(from.z, site.z) - 1},
                        Lattice_site{std::max(from.x, site.x) + 1, std::max(from.y, site.y) + 1,
                                     std::max(from.z, site.z) + 1});
    Brick_indices bricks;
    index_bricks(block, bricks);
    add_block_counts(from, -1, block, bricks);
    add_block_counts(site, +1, block, bricks);
}

node Exclusion_grid::nearest_free_point(const node& point) const {
    for (int reach = 0;; ++reach) {
        bool found = false;
        std::uint64_t best_squared = 0;
        node best{};
        for (int dx = -reach; dx <= reach; ++dx)
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dz = -reach; dz <= reach; ++dz) {
                    if (std::max({std::abs(dx), std::abs(dy), std::abs(dz)}) != reach) continue;
                    const std::uint64_t squared = squared_length(dx, dy, dz);
                    if (found && squared >= best_squared) continue;
                    const node shifted{point.x + dx, point.y + dy, point.z + dz, nullptr, nullptr};
                    if (!free(site_of(shifted))) continue;
                    found = true;
                    best_squared = squared;
                    best = shifted;
                }
        if (found) return best;
    }
}
