#include "output/fine_chain_writer.h"

void write_fine_chain(std::ostream& out, const Double_list& fine_chain) {
    for (int index = 0; index < fine_chain.count; ++index) {
        double position = index + 1;
        out << index << "        " << fine_chain.get_x_value(position) << " "
            << fine_chain.get_y_value(position) << " " << fine_chain.get_z_value(position) << std::endl;
    }
}
