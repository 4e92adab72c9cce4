/*
 * Keeps one chain of beads in several forms at once: linked nodes, an index of pointers to them,
 * and coordinate arrays in double and single precision. append_node, move_bead and clear change
 * the forms together, and the other methods build on these so that entry k means the same bead
 * everywhere. Reads and writes by position go through walk_index, which turns a real position into
 * an index, and a position it cannot place ends in fail.
 */
#include "chromlat/model/double_list.h"

#include <utility>

#include "chromlat/messages/fatal.h"

namespace {

const char* const invalid_position = "Position of the list starting from 1. Invalid position number!";
const char* const beyond_get = "This is beyond the number of node in the list! Cannot get value!";
const char* const beyond_set = "This is beyond the number of node in the list! Cannot set value!";

// The index the walk from head reaches for a position: it steps while the step number, as a
// real, is below the position, so 2.5 reaches bead 3 and anything up to 1 (NaN included)
// stays at head. -1 when the walk would run past the last bead.
long walk_index(double position, std::size_t size) {
    // One path for every position, so that access costs the same everywhere in the chain.
    const double reached = position > 1.0 ? position : 1.0;
    // Tested before the cast, so that an infinite or huge position never reaches the conversion to
    // long. An empty list gives -1 here too, as reached is at least 1.
    if (reached > static_cast<double>(size)) return -1;
    const long whole = static_cast<long>(reached);
    // A whole position p is index p - 1, while a fraction moves on to the next bead: 3.0 gives
    // index 2, and so does 2.5.
    return static_cast<double>(whole) == reached ? whole - 1 : whole;
}

}  // namespace

// Appending each bead afresh gives the copy its own nodes and links; copying the pointers would
// have both lists delete the same beads.
Double_list::Double_list(const Double_list& other) {
    reserve(other.beads.size());
    for (std::size_t k = 0; k < other.beads.size(); ++k) append_node(other.xs[k], other.ys[k], other.zs[k]);
    count = other.count;
}

Double_list::Double_list(Double_list&& other) noexcept
    : head(std::exchange(other.head, nullptr)),
      count(std::exchange(other.count, 0)),
      xs(std::move(other.xs)),
      ys(std::move(other.ys)),
      zs(std::move(other.zs)),
      floats(std::move(other.floats)),
      beads(std::move(other.beads)) {
    other.beads.clear();
    other.xs.clear();
    other.ys.clear();
    other.zs.clear();
    // Moving the floats only copies their plain counters, beads and off_lattice. Without this
    // reset, an append to the emptied list would write past its float arrays.
    other.floats.clear();
}

// The copy is complete before this list gives up its beads, so running out of memory while copying
// leaves it unchanged.
Double_list& Double_list::operator=(const Double_list& other) {
    if (this != &other) {
        Double_list copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Double_list& Double_list::operator=(Double_list&& other) noexcept {
    if (this != &other) {
        // The nodes are held by raw pointers, so they must be deleted before the index is
        // overwritten.
        clear();
        head = std::exchange(other.head, nullptr);
        count = std::exchange(other.count, 0);
        beads = std::move(other.beads);
        xs = std::move(other.xs);
        ys = std::move(other.ys);
        zs = std::move(other.zs);
        floats = std::move(other.floats);
        other.beads.clear();
        other.xs.clear();
        other.ys.clear();
        other.zs.clear();
        other.floats.clear();
    }
    return *this;
}

Double_list::~Double_list() { clear(); }

void Double_list::reserve(std::size_t beads_expected) {
    beads.reserve(beads_expected);
    xs.reserve(beads_expected);
    ys.reserve(beads_expected);
    zs.reserve(beads_expected);
    // Rounded up to whole blocks, the sizes append grows to: 10 beads reserve 16 floats.
    const std::size_t padded =
        (beads_expected + Float_copies::padding - 1) / Float_copies::padding * Float_copies::padding;
    floats.xs.reserve(padded);
    floats.ys.reserve(padded);
    floats.zs.reserve(padded);
}

void Double_list::Float_copies::append(double x, double y, double z) {
    off_lattice += static_cast<std::size_t>(!on_lattice(x, y, z));
    // The arrays grow a block of zeros at a time: the first bead makes them 8 long and the ninth
    // 16. beads, not the array size, tells where the next one goes.
    if (beads == xs.size()) {
        xs.resize(beads + padding, 0.0f);
        ys.resize(beads + padding, 0.0f);
        zs.resize(beads + padding, 0.0f);
    }
    xs[beads] = lattice_float(x);
    ys[beads] = lattice_float(y);
    zs[beads] = lattice_float(z);
    ++beads;
}

void Double_list::Float_copies::clear() {
    xs.clear();
    ys.clear();
    zs.clear();
    beads = 0;
    off_lattice = 0;
}

// The list owns the new node until clear deletes it. The previous last bead is found through the
// index, so appending needs no walk along the links.
void Double_list::append_node(double x, double y, double z) {
    node* bead = new node{x, y, z, nullptr, nullptr};
    if (beads.empty()) {
        head = bead;
    } else {
        bead->prev = beads.back();
        beads.back()->next = bead;
    }
    beads.push_back(bead);
    xs.push_back(x);
    ys.push_back(y);
    zs.push_back(z);
    floats.append(x, y, z);
    ++count;
}

const node& Double_list::bead_to_read(double position, const char* empty_message) const {
    if (head == nullptr) fail(empty_message);
    // Written as a negation so that NaN is refused as well; walk_index alone would take it for the
    // first bead.
    if (!(position > 0.0)) fail(invalid_position);
    long index = walk_index(position, beads.size());
    if (index < 0) fail(beyond_get);
    return *beads[static_cast<std::size_t>(index)];
}

double Double_list::get_x_value(double position) const { return bead_to_read(position, empty_x_message).x; }

double Double_list::get_y_value(double position) const {
    return bead_to_read(position, "Cannot get the value of node, list is empty!").y;
}

double Double_list::get_z_value(double position) const {
    return bead_to_read(position, "Cannot get the value of node, list is empty!").z;
}

void Double_list::set_value(double position, double x, double y, double z) {
    if (head == nullptr) fail("Cannot set the value of node, list is empty!");
    long index = walk_index(position, beads.size());
    if (index < 0) fail(beyond_set);
    // Goes through move_bead, which updates the node, the doubles and the floats together.
    move_bead(static_cast<std::size_t>(index), x, y, z);
}

// Deletes the nodes through the index, then empties every form, so the list can be filled again
// and a second clear does nothing.
void Double_list::clear() {
    for (node* bead : beads) delete bead;
    beads.clear();
    xs.clear();
    ys.clear();
    zs.clear();
    floats.clear();
    head = nullptr;
    count = 0;
}
