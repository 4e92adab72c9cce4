#include <iostream>

#include "chromlat/model/simulation.h"
#include "chromlat/output/coordinate_fields.h"
#include "chromlat/output/output_file.h"

namespace {

void write_coarse_beads(std::ostream& out, const Double_list& chain, int bead_count, const char* line_end) {
    for (int position = 1; position <= bead_count; ++position) {
        write_coordinate_fields(out, chain.get_x_value(position), chain.get_y_value(position),
                                chain.get_z_value(position));
        out << line_end;
    }
}

}  // namespace

bool Simulation::print_list_to_file(const char* path) { return print_list_to_file(path, std::cout); }

bool Simulation::print_list_to_file(const char* path, std::ostream& console) {
    Output_result result = try_write_output_file(
        path, [this](std::ostream& out) { write_coarse_beads(out, chain, bead_count, "\n"); });
    if (result.written()) return true;
    if (!result.opened) {
        // The fallback keeps everything on one console line, as the run has always printed it.
        console << "Unable to open the output file! Print the coordinates onto screen!";
        write_coarse_beads(console, chain, bead_count, "");
        return false;
    }
    // Cut off while writing: the coordinates go to the console in the file's own layout.
    console << result.problem << std::endl;
    write_coarse_beads(console, chain, bead_count, "\n");
    console.flush();
    return false;
}
