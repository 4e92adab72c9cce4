#pragma once

#include <cstddef>
#include <vector>

#include "chromlat/model/node.h"
#include "chromlat/model/point.h"

// The bead chain, addressed by 1-based position. The list owns its beads: copies are deep,
// and the beads go when the list goes or is cleared.
//
// Besides the links, the list keeps an index of its beads and contiguous copies of their
// coordinates, so that positional access costs O(1) and cost loops can stream through
// memory. Coordinates therefore change only through set_value or move_bead.
//
// It also keeps them in single precision for the engine's estimated step, which needs them
// exact: off_lattice counts the beads with a coordinate that is not a whole number of
// magnitude below 2^23, and while it is 0 every float copy equals its double.
class Double_list {
public:
    struct Float_copies {
        static constexpr std::size_t padding = 8;  // floats per vector block
        // Sized to a whole number of blocks; the entries past the last bead hold 0.
        std::vector<float> xs;
        std::vector<float> ys;
        std::vector<float> zs;
        std::size_t beads = 0;
        std::size_t off_lattice = 0;

        static bool on_lattice(double x, double y, double z) {
            return whole_and_small(x) && whole_and_small(y) && whole_and_small(z);
        }
        static bool whole_and_small(double c) {
            return c > -0x1p23 && c < 0x1p23 && static_cast<double>(static_cast<int>(c)) == c;
        }
        void append(double x, double y, double z);
        void set(std::size_t index, double old_x, double old_y, double old_z, double x, double y, double z) {
            // Written only when the bead leaves or reaches the lattice, so that moves on it of
            // beads apart may run on threads at once.
            const bool was_on = on_lattice(old_x, old_y, old_z), is_on = on_lattice(x, y, z);
            if (was_on != is_on) off_lattice = is_on ? off_lattice - 1 : off_lattice + 1;
            xs[index] = lattice_float(x);
            ys[index] = lattice_float(y);
            zs[index] = lattice_float(z);
        }
        // Off the lattice the copy is unused (and a cast could overflow a float).
        static float lattice_float(double c) { return whole_and_small(c) ? static_cast<float>(c) : 0.0f; }
        void clear();
    };

    node* head = nullptr;
    int count = 0;  // beads appended since construction or the last clear

    // Read through the accessors below; writing them directly would part them from the beads.
    std::vector<double> xs;  // xs[k] is the x of the bead at position k + 1
    std::vector<double> ys;
    std::vector<double> zs;
    Float_copies floats;

    Double_list() = default;
    Double_list(const Double_list& other);
    Double_list(Double_list&& other) noexcept;
    Double_list& operator=(const Double_list& other);
    Double_list& operator=(Double_list&& other) noexcept;
    ~Double_list();

    void append_node(double x, double y, double z);
    double get_x_value(double position) const;
    double get_y_value(double position) const;
    double get_z_value(double position) const;
    void set_value(double position, double x, double y, double z);
    void clear();

    // Read access by 0-based index, unchecked: index < size().
    std::size_t size() const { return xs.size(); }
    Point point(std::size_t index) const { return Point{xs[index], ys[index], zs[index]}; }
    const std::vector<double>& x_values() const { return xs; }
    const std::vector<double>& y_values() const { return ys; }
    const std::vector<double>& z_values() const { return zs; }

    // Ends the process, with the message get_x_value gives, unless a bead is at position.
    void require_position(long position) const {
        if (position < 1 || static_cast<std::size_t>(position) > xs.size())
            bead_to_read(position, empty_x_message);
    }

    void reserve(std::size_t beads_expected);
    // Unchecked move of the bead at 0-based index; the engine's hot path.
    void move_bead(std::size_t index, double x, double y, double z) {
        floats.set(index, xs[index], ys[index], zs[index], x, y, z);
        node* bead = beads[index];
        bead->x = xs[index] = x;
        bead->y = ys[index] = y;
        bead->z = zs[index] = z;
    }

private:
    std::vector<node*> beads;  // beads[k] is the bead at position k + 1; xs[k] == beads[k]->x
    static constexpr const char* empty_x_message =
        "Fatal Error: Cannot get the value of node, list is empty!";
    const node& bead_to_read(double position, const char* empty_message) const;
};
