#include "chromlat/output/coordinate_fields.h"

#include <charconv>
#include <iomanip>

void write_coordinate_fields(std::ostream& out, double x, double y, double z) {
    out << std::setw(8) << x << std::setw(8) << y << std::setw(8) << z;
}

std::string round_trip_text(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}
