/*
 * Writes the coarse chain's coordinates to a file, and to the console when the file cannot be
 * opened or is cut off while writing. The member functions pass their simulation on to
 * write_coarse_chain, which uses one bead loop for both destinations, so the coordinate style is
 * the same in each.
 */
#include <iostream>

#include "chromlat/model/simulation.h"
#include "chromlat/output/coordinate_fields.h"
#include "chromlat/output/fine_chain_writer.h"
#include "chromlat/output/output_file.h"

namespace {

// Positions run from 1 to bead_count inclusive. The caller chooses line_end: a newline for the
// file's layout, an empty string to keep the beads on one line.
void write_coarse_beads(std::ostream& out, const Double_list& chain, int bead_count, const char* line_end,
                        Coordinate_style style) {
    for (int position = 1; position <= bead_count; ++position) {
        write_coordinate_fields(out, chain.get_x_value(position), chain.get_y_value(position),
                                chain.get_z_value(position), style);
        out << line_end;
    }
}

}  // namespace

bool Simulation::print_list_to_file(const char* path) { return print_list_to_file(path, std::cout); }

// This overload fixes the lattice style; callers that need another style use write_coarse_chain
// directly.
bool Simulation::print_list_to_file(const char* path, std::ostream& console) {
    return write_coarse_chain(*this, path, console, Coordinate_style::lattice);
}

bool write_coarse_chain(const Simulation& simulation, const char* path, std::ostream& console,
                        Coordinate_style style) {
    const Double_list& chain = simulation.chain;
    const int beads = simulation.bead_count;
    Output_result result = try_write_output_file(
        path, [&](std::ostream& out) { write_coarse_beads(out, chain, beads, "\n", style); });
    // True means the file was written; after either fallback the result is false, although the
    // coordinates were printed.
    if (result.written()) return true;
    if (!result.opened) {
        // The fallback keeps everything on one console line, as the run has always printed it.
        console << "Unable to open the output file! Print the coordinates onto screen!";
        write_coarse_beads(console, chain, beads, "", style);
        return false;
    }
    // Cut off while writing: the coordinates go to the console in the file's own layout.
    console << result.problem << std::endl;
    write_coarse_beads(console, chain, beads, "\n", style);
    console.flush();
    return false;
}
