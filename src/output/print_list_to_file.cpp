#include <fstream>
#include <iostream>

#include "model/simulation.h"
#include "output/coordinate_fields.h"

namespace {

void write_coarse_beads(std::ostream& out, const Double_list& chain, int bead_count, const char* line_end) {
    for (int position = 1; position <= bead_count; ++position) {
        write_coordinate_fields(out, chain.get_x_value(position), chain.get_y_value(position),
                                chain.get_z_value(position));
        out << line_end;
    }
}

}  // namespace

bool Simulation::print_list_to_file(const char* path) {
    std::ofstream file(path, std::ios::out | std::ios::trunc);
    if (file.is_open()) {
        write_coarse_beads(file, chain, bead_count, "\n");
        return true;
    }
    // The fallback keeps everything on one console line, as the run has always printed it.
    std::cout << "Unable to open the output file! Print the coordinates onto screen!";
    write_coarse_beads(std::cout, chain, bead_count, "");
    return false;
}
