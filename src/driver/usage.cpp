#include "chromlat/driver/usage.h"

#include <iomanip>

#include "chromlat/driver/option_table.h"
#include "chromlat/driver/version.h"
#include "chromlat/engine/cost_change_estimate.h"
#include "chromlat/engine/cost_kernels.h"

namespace {

void print_row(std::ostream& out, const char* option, const char* value, const char* default_value,
               const char* help) {
    out << "  " << std::left << std::setw(10) << option << std::setw(10) << value << std::setw(10)
        << default_value << help << std::endl;
}

void print_flag(std::ostream& out, const char* flags, const char* help) {
    out << "  " << std::left << std::setw(30) << flags << help << std::endl;
}

}  // namespace

void print_usage(std::ostream& out) {
    out << "Usage: chromlat -i matrix.txt [-o output.txt] [option value]..." << std::endl;
    out << "Builds a 3D chromosome model from a target distance matrix by lattice simulated annealing."
        << std::endl;
    out << "Two-stage mode (-res below " << two_stage_below_mb
        << "): -i2 gives the 500 kb matrix, -i the high-resolution one." << std::endl;
    out << std::endl;
    out << "Options (each takes the next argument as its value):" << std::endl;
    print_row(out, "option", "value", "default", "what it does");
    for (const Option_row& row : option_table()) {
        print_row(out, row.name, option_kind_name(row.kind), row.default_value, row.help);
    }
    print_flag(out, "-h, --help", "print this text and exit");
    print_flag(out, "-v, --version", "print the version and exit");
    out << std::right;
}

void print_version(std::ostream& out) {
    out << "chromlat " << chromlat_version << std::endl;
    out << "kernels: exact " << selected_cost_kernels().name << ", estimate "
        << selected_cost_change_kernels().name << std::endl;
}
