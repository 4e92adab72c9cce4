#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "model/double_list.h"
#include "model/node.h"

// Excluded volume between the beads of one chain. Distances are measured between lattice
// sites: a bead stands for the site its coordinates round to (each rounded half up), which
// is the bead's own site on the integer lattice and the nearest one for the anchors and
// fallback beads of the high-resolution chain. Two beads are too close when their sites are
// closer than the radius: with radius 1 no two beads share a site, with radius 2 no two are
// nearer than the initial chain's spacing.
// The largest radius a run takes: the initial chain and the expansion place their beads 2
// apart, so up to 2 they keep any radius without a change.
inline constexpr double max_exclusion_radius = 2.0;  // lattice units

struct Lattice_site {
    std::int32_t x;
    std::int32_t y;
    std::int32_t z;

    friend bool operator==(const Lattice_site&, const Lattice_site&) = default;
};

// The site a point stands for. Coordinates beyond a few million lattice units are clamped
// to the edge of that range.
Lattice_site site_of(double x, double y, double z);
inline Lattice_site site_of(const node& point) { return site_of(point.x, point.y, point.z); }

// For every lattice site, how many beads are too close to it, so that whether a bead may
// sit on a site is one lookup whatever the chain's length. The counts live in bricks of
// 8 x 8 x 8 sites held in an open-addressing hash table; a move rewrites the counts of the
// few sites around its two ends. While no two beads are too close, no count exceeds the
// number of sites a bead blocks' worth of neighbours (27 for radius 2), far below the limit.
class Exclusion_grid {
public:
    // Starts over with no beads; a radius of 0 or less excludes nothing and holds nothing.
    void reset(double radius);
    // Starts over with the beads of chain, bead k of the grid being position k + 1.
    void reset(double radius, const Double_list& chain);

    bool active() const { return radius_ > 0.0; }
    double radius() const { return radius_; }
    std::size_t bead_count() const { return bead_sites_.size(); }
    const Lattice_site& bead_site(std::size_t bead) const { return bead_sites_[bead]; }

    // How many beads are too close to site.
    int beads_near(const Lattice_site& site) const;
    // Whether a new bead may sit on site.
    bool free(const Lattice_site& site) const { return beads_near(site) == 0; }
    // Whether bead (0-based) may move to site: no other bead is too close to it.
    bool free_for(std::size_t bead, const Lattice_site& site) const;
    // Keeps, in their order, the candidate sites that bead, now at from, may move to; each
    // candidate is one whole step from it on every axis.
    void drop_blocked(std::size_t bead, const node& from, CandidateList& candidates) const;
    // The index of a candidate site drawn with generator, uniformly among those bead may move
    // to (all of them when the grid is not active), or -1 when there is none. Candidates
    // as for drop_blocked; the list may be left holding only the free ones.
    std::ptrdiff_t draw_free(std::size_t bead, const node& from, CandidateList& candidates,
                             std::mt19937& generator) const;
    // The first whole-unit shift of point that stands for a free site: the point itself when
    // it is free, else the nearest shift within cubes of growing size around it.
    node nearest_free_point(const node& point) const;

    // Appends a bead at site; the caller keeps the chain and the grid in step.
    void add_bead(const Lattice_site& site);
    void move_bead(std::size_t bead, const Lattice_site& site);

private:
    using Count = std::uint8_t;
    static constexpr int brick_shift = 3;  // bricks of 8 sites per axis
    static constexpr int brick_sites = 1 << (3 * brick_shift);
    struct Brick {
        Count counts[brick_sites];
    };

    double radius_ = 0.0;                   // lattice units
    std::vector<Lattice_site> offsets_;     // the sites too close to a bead, relative to it
    std::vector<Lattice_site> bead_sites_;  // bead_sites_[k]: the site bead k stands for
    struct Slot {
        std::uint64_t key = 0;    // 0 marks an empty slot
        std::uint32_t brick = 0;  // index into bricks_
    };
    std::vector<Slot> slots_;
    std::vector<Brick> bricks_;
    // own_share_[n]: whether a bead counts in the site at offset n of the block around it
    // (offsets as gather_block orders them).
    // Blocks are held padded to 32 entries, so that they compare as two 16-byte rows.
    static constexpr int block_entries = 32;
    Count own_share_[block_entries] = {};
    bool offsets_fit_block_ = false;  // every offset lies in the 3 x 3 x 3 block

    bool too_close(const Lattice_site& a, const Lattice_site& b) const;
    const Brick* find_brick(std::uint64_t key) const;
    std::uint32_t brick_index_for(std::uint64_t key);  // creates the brick when missing
    void grow_table();
    // The bricks that a box of sites at most 8 wide spans: one or two per axis.
    struct Block_bricks {
        std::int32_t low[3];
        int spans[3];
    };
    struct Brick_indices {
        std::uint32_t index[2][2][2] = {};
    };
    // What decides, for the candidates of one bead, which of them are free.
    struct Block_view {
        Lattice_site own{};
        node from{};
        bool on_lattice = false;
        std::uint32_t blocked = 0;  // bit n: another bead is too close to the site at offset n
    };
    static constexpr int quick_draws = 4;  // draws among all candidates before sorting them out
    Block_view view_around(std::size_t bead, const node& from) const;
    bool free_in(const Block_view& view, const node& candidate) const;
    void keep_free(const Block_view& view, CandidateList& candidates) const;
    static void change_count(Count& count, int change);
    void add_counts(const Lattice_site& centre, int change);
    void add_block_counts(const Lattice_site& centre, int change);
    void index_bricks(const Block_bricks& block, Brick_indices& bricks);  // creates missing bricks
    void add_block_counts(const Lattice_site& centre, int change, const Block_bricks& block,
                          const Brick_indices& bricks);
    static Block_bricks bricks_spanning(const Lattice_site& first, const Lattice_site& last);
    // Per axis and offset of a block's sites: which of its one or two bricks, and the part of
    // the index in it.
    struct Block_layout {
        int which[3][3];
        int part[3][3];
    };
    static Block_layout layout_of(const Lattice_site& centre, const Block_bricks& block);
    // The bricks of the 3 x 3 x 3 block around a site.
    static Block_bricks block_bricks(const Lattice_site& centre);
    // The counts of the 3 x 3 x 3 sites around centre, x outermost and z innermost.
    void gather_block(const Lattice_site& centre, Count (&near)[block_entries]) const;
    static void gather_inside_brick(const Lattice_site& centre, const Brick* brick,
                                    Count (&near)[block_entries]);
    void add_counts_inside_brick(const Lattice_site& centre, int change, Brick& brick);
};
