/*
 * Writes a simulation's fine chain to a file, or to the console when the file fails; both go
 * through write_fine_chain, so the bead lines have the same form.
 */
#include "chromlat/output/fine_chain_writer.h"

#include "chromlat/output/output_file.h"

void write_fine_chain(std::ostream& out, const Double_list& fine_chain, Coordinate_style style) {
    for (int index = 0; index < fine_chain.count; ++index) {
        // The getters take positions from 1, while the printed index starts at 0.
        double position = index + 1;
        out << index << "        ";
        write_coordinate(out, fine_chain.get_x_value(position), style);
        out << " ";
        write_coordinate(out, fine_chain.get_y_value(position), style);
        out << " ";
        write_coordinate(out, fine_chain.get_z_value(position), style);
        out << std::endl;
    }
}

bool write_high_resolution(const Simulation& simulation, const std::string& path, std::ostream& console,
                           Coordinate_style style) {
    // This variant returns the problem instead of printing it, which leaves the message to the
    // code below.
    Output_result result = try_write_output_file(path, [&simulation, style](std::ostream& out) {
        write_fine_chain(out, simulation.fine_chain, style);
    });
    if (result.written()) return true;
    if (result.opened) {
        console << result.problem << std::endl;
    } else {
        console << "Unable to open the output the cost file ";
    }
    // Starts again from the first bead, so the console gets the whole chain even if the file
    // failed midway.
    write_fine_chain(console, simulation.fine_chain, style);
    console.flush();
    return false;
}
