#include "chromlat/output/coordinate_fields.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <sstream>

namespace {

constexpr int lattice_field_width = 8;
constexpr int decimals_field_width = 10;
constexpr int coordinate_decimals = 3;
constexpr double six_digit_limit = 999999.5;  // the stream's %g rounds this up to 1e+06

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

double written_value(double value, Coordinate_style style) {
    // From a million on the lattice file's six digits cut the number (1234567 as 1.23457e+06),
    // a layout kept for its readers; the files that give numbers in full keep it whole.
    if (!std::isfinite(value) || (style == Coordinate_style::lattice && std::abs(value) >= six_digit_limit))
        return value;
    std::ostringstream text;
    write_coordinate(text, value, style);
    return std::strtod(text.str().c_str(), nullptr) + 0.0;  // -0.000 is 0
}

Double_list written_chain(const Double_list& chain, Coordinate_style style) {
    Double_list written;
    written.reserve(chain.size());
    for (std::size_t k = 0; k < chain.size(); ++k) {
        const Point bead = chain.point(k);
        written.append_node(written_value(bead.x, style), written_value(bead.y, style),
                            written_value(bead.z, style));
    }
    return written;
}
