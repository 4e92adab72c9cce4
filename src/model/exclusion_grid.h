#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "chromlat/model/double_list.h"
#include "chromlat/model/node.h"
#include "chromlat/model/point.h"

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
inline Lattice_site site_of(const Point& point) { return site_of(point.x, point.y, point.z); }

// Which lattice sites hold beads, so that whether a bead may move to a site is a few reads
// whatever the chain's length. Sites live in bricks of 16 x 16 x 8 held in an open-addressing
// hash table: per site a bit for whether it holds a bead and, where needed, a count of them. The
// bits also cover the two layers of sites around the brick, copied from its neighbours, so
// that the 5 x 5 x 5 sites around any of its beads, all that a radius up to 2 reaches from the
// bead's candidate sites, are a few words of one brick. A move changes the bits of two sites
// with their copies, and their counts where they are kept.
class Exclusion_grid {
public:
    // Starts over with no beads; a radius of 0 or less excludes nothing and holds nothing. A
    // radius above max_exclusion_radius is refused with std::invalid_argument.
    void reset(double radius);
    // Starts over with the beads of chain, bead k of the grid being position k + 1.
    void reset(double radius, const Double_list& chain);

    bool active() const { return radius_ > 0.0; }
    double radius() const { return radius_; }
    std::size_t bead_count() const { return beads_.size(); }
    const Lattice_site& bead_site(std::size_t bead) const { return beads_[bead].site; }

    // How many beads are too close to site.
    int beads_near(const Lattice_site& site) const;
    // Whether a new bead may sit on site.
    bool free(const Lattice_site& site) const { return beads_near(site) == 0; }
    // Whether bead (0-based) may move to site: no other bead is too close to it.
    bool free_for(std::size_t bead, const Lattice_site& site) const;
    // Keeps, in their order, the candidate sites that bead may move to.
    void drop_blocked(std::size_t bead, Point_list& candidates) const;
    // The index of a candidate site drawn with generator, uniformly among those bead may move
    // to (all of them when the grid is not active), or -1 when there is none. The list may
    // be left holding only the free ones.
    std::ptrdiff_t draw_free(std::size_t bead, Point_list& candidates, std::mt19937& generator) const;
    // The first whole-unit shift of point that stands for a free site: the point itself when
    // it is free, else the nearest shift within cubes of growing size around it.
    Point nearest_free_point(const Point& point) const;

    // Asks the processor to fetch what the step's check and move of bead read, ahead of them:
    // by then the chain's arrays have mostly pushed it out of the near caches.
    void prefetch_around(std::size_t bead) const;
    // Appends a bead at site; the caller keeps the chain and the grid in step.
    void add_bead(const Lattice_site& site);
    void move_bead(std::size_t bead, const Lattice_site& site);

private:
    using Count = std::uint8_t;
    using Row = std::uint16_t;
    // Bricks of 16 x 16 x 8 sites. The wider a brick, the fewer of its sites lie near a face and
    // have copies to change in the bricks beyond; along z a row of bits with the copied layers
    // must fit in a Row.
    static constexpr int shift_xy = 4, shift_z = 3;
    static constexpr int edge_xy = 1 << shift_xy, edge_z = 1 << shift_z;
    static constexpr int mask_xy = edge_xy - 1, mask_z = edge_z - 1;
    // Local coordinates run from 0 to 19 across x and y, the brick's own sites at 2 to 17, and
    // from 0 to 11 along z, its own at 2 to 9.
    static constexpr int halo = 2;
    static_assert(edge_z + 2 * halo <= 8 * static_cast<int>(sizeof(Row)), "a row of bits fits in a Row");
    static constexpr int stored_xy = edge_xy + 2 * halo;
    static constexpr std::uint32_t no_brick = 0xFFFFFFFF;
    static int direction(int i, int j, int k) { return (i + 1) * 9 + (j + 1) * 3 + k + 1; }
    // rows[x * 20 + y], bit z: whether the site at local (x, y, z) holds a bead. Three rows
    // are read as one word, so the rows run on past the last. beside[n]: the brick one step
    // away in direction n, (i + 1) * 9 + (j + 1) * 3 + k + 1 for a step of (i, j, k) bricks,
    // or no_brick; beside[13] is the brick itself. counts: beads on each of its own sites, while
    // counts_kept_.
    struct alignas(64) Brick {
        Row rows[stored_xy * stored_xy + 4];
        std::uint32_t beside[27];
        Count counts[edge_xy * edge_xy * edge_z];
    };

    double radius_ = 0.0;                // lattice units
    std::vector<Lattice_site> offsets_;  // the sites too close to a bead, relative to it
    struct Bead_place {
        Lattice_site site;    // the site the bead stands for
        std::uint32_t brick;  // the brick holding it: steps mostly stay in it
    };
    std::vector<Bead_place> beads_;
    struct Slot {
        std::uint64_t key = 0;    // 0 marks an empty slot
        std::uint32_t brick = 0;  // index into bricks_
    };
    std::vector<Slot> slots_;
    int table_bits_ = 0;  // slots_ holds 2^table_bits_ slots
    std::vector<Brick> bricks_;
    // Sites holding more than one bead. While there are none the bits alone decide.
    std::size_t crowded_sites_ = 0;
    // Whether the counts are kept. Where the bits decide, a site's bit is its count until a
    // bead enters a held site: the counts are made from the bits then.
    bool counts_kept_ = true;
    // Every offset lies in the 3 x 3 x 3 block: per layer dx + 1 of it, the offsets too close
    // as bits 16 (dy + 1) + dz + 1 of a word of three rows.
    std::uint64_t window_masks_[3] = {};
    // keep_masks_[direction(dx, dy, dz)]: window_masks_ without the site (dx, dy, dz), where
    // the moving bead stands.
    std::uint64_t keep_masks_[27][3] = {};
    // Up to radius 1 a bead is too close to its own site alone: the counts decide, and the
    // bits are not kept.
    bool bits_kept() const { return offsets_.size() > 1; }
    // Whether a site's block of bits tells which beads are too close to it: one bead per held site.
    bool bits_decide() const { return crowded_sites_ == 0 && bits_kept(); }

    bool too_close(const Lattice_site& a, const Lattice_site& b) const;
    static bool same_brick(const Lattice_site& a, const Lattice_site& b) {
        return (((a.x ^ b.x) | (a.y ^ b.y)) >> shift_xy | (a.z ^ b.z) >> shift_z) == 0;
    }
    static int local_xy(std::int32_t value) { return (value & mask_xy) + halo; }
    static int local_z(std::int32_t value) { return (value & mask_z) + halo; }
    static int row_index(int x, int y) { return x * stored_xy + y; }
    static int count_index(const Lattice_site& site) {
        return (site.x & mask_xy) << (shift_xy + shift_z) | (site.y & mask_xy) << shift_z | (site.z & mask_z);
    }
    const Brick* find_brick(std::uint64_t key) const;
    std::uint32_t brick_index_for(const Lattice_site& site);  // creates the brick when missing
    void grow_table();
    void link(std::uint32_t brick, const Lattice_site& brick_site);
    void copy_surroundings(std::uint32_t brick);
    // The direction of the brick holding site from the one holding near, or -1 when it is not
    // beside it.
    static int direction_between(const Lattice_site& site, const Lattice_site& near);
    // The brick holding site, for a site whose brick is at most one step from the one holding
    // near, known as near_brick; null when no bead ever stood in it.
    const Brick* brick_near(const Lattice_site& site, const Lattice_site& near,
                            std::uint32_t near_brick) const;
    int beads_on(const Lattice_site& site) const;
    static void read_block(const Row* corner, int shift, std::uint64_t (&words)[3]);
    static void block_words(const Brick& brick, const Lattice_site& site, std::uint64_t (&words)[3]);
    // direction(own - site) when own lies in the block around site, else -1.
    static int own_in_block(const Lattice_site& site, const Lattice_site& own);
    // Whether any bit that keep keeps is set.
    static bool held_in(const std::uint64_t (&words)[3], const std::uint64_t (&keep)[3]);
    // Whether a bead other than the one at own is too close to site, read from brick, which
    // holds site; for a grid without crowded sites.
    bool others_near(const Brick& brick, const Lattice_site& site, const Lattice_site& own) const;
    // What the checks of one bead's candidate sites share, read once per draw.
    struct Bead_block {
        Lattice_site own;
        const Row* centre;  // the row through the bead's site in its brick
        int z;              // the bead's local z
    };
    Bead_block bead_block(std::size_t bead) const;
    // free_for for a grid whose bits decide: a site beside the bead is read from the bead's
    // brick, which holds all the block around it.
    bool candidate_free(std::size_t bead, const Bead_block& block, const Lattice_site& site) const;
    static bool held(const Brick& brick, const Lattice_site& site) {
        return (brick.rows[row_index(local_xy(site.x), local_xy(site.y))] >> local_z(site.z)) & 1;
    }
    void make_counts();
    void change_beads_on(const Lattice_site& site, int change, std::uint32_t brick);
    void flip_bit(const Lattice_site& site, std::uint32_t brick);
    static constexpr int quick_draws = 4;  // draws among all candidates before sorting them out
};
