#include "output/fine_chain_writer.h"

#include <fstream>
#include <iostream>

void write_fine_chain(std::ostream& out, const Double_list& fine_chain) {
    for (int index = 0; index < fine_chain.count; ++index) {
        double position = index + 1;
        out << index << "        " << fine_chain.get_x_value(position) << " "
            << fine_chain.get_y_value(position) << " " << fine_chain.get_z_value(position) << std::endl;
    }
}

bool write_high_resolution(const Simulation& simulation, const std::string& path) {
    std::ofstream file(path, std::ios::out | std::ios::trunc);
    if (!file.is_open()) {
        std::cout << "Unable to open the output the cost file ";
        write_fine_chain(std::cout, simulation.fine_chain);
        std::cout.flush();
        return false;
    }
    write_fine_chain(file, simulation.fine_chain);
    file.close();
    return true;
}
