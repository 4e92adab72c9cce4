#include "chromlat/output/coordinate_fields.h"

#include <charconv>
#include <iomanip>

namespace {

constexpr int lattice_field_width = 8;
constexpr int decimals_field_width = 10;
constexpr int coordinate_decimals = 3;

}  // namespace

void write_coordinate(std::ostream& out, double value, Coordinate_style style) {
    if (style == Coordinate_style::lattice) {
        out << value;
        return;
    }
    const std::ios::fmtflags flags = out.flags();
    const std::streamsize precision = out.precision();
    out << std::fixed << std::setprecision(coordinate_decimals) << value;
    out.flags(flags);
    out.precision(precision);
}

void write_coordinate_fields(std::ostream& out, double x, double y, double z, Coordinate_style style) {
    const int width = style == Coordinate_style::lattice ? lattice_field_width : decimals_field_width;
    for (double value : {x, y, z}) {
        out << std::setw(width);
        write_coordinate(out, value, style);
    }
}

std::string round_trip_text(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}
