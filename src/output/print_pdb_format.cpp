/*
 * Prints the chain to standard output as one ATOM record per bead.
 */
#include <iomanip>
#include <iostream>

#include "chromlat/model/simulation.h"
#include "chromlat/output/coordinate_fields.h"

// Every record carries the same identity: no serial number, no residue number.
void Simulation::print_pdb_format() {
    for (int position = 1; position <= bead_count; ++position) {
        // setw holds for the next item alone, so it is repeated. The fields up to the coordinates
        // fill 30 columns (6+5+1+4+1+3+1+1+8), and the x coordinate therefore starts in column 31,
        // where PDB readers expect it.
        std::cout << "ATOM  " << std::setw(5) << "    "
                  << " " << std::setw(4) << "CA"
                  << " " << std::setw(3) << "MET"
                  << " "
                  << "A"
                  << "        ";
        write_coordinate_fields(std::cout, chain.get_x_value(position), chain.get_y_value(position),
                                chain.get_z_value(position));
        std::cout << "\n";
    }
}
