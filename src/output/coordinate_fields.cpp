#include "chromlat/output/coordinate_fields.h"

#include <iomanip>

void write_coordinate_fields(std::ostream& out, double x, double y, double z) {
    out << std::setw(8) << x << std::setw(8) << y << std::setw(8) << z;
}
