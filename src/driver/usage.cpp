/*
 * Prints the help and version texts. The groups fix the order and headings of the help, while the
 * option table supplies each row's kind, default and description, looked up by name. An option
 * added to the table alone therefore still appears, under "Other".
 */
#include "chromlat/driver/usage.h"

#include <iomanip>
#include <string>
#include <vector>

#include "chromlat/driver/option_table.h"
#include "chromlat/driver/version.h"
#include "chromlat/engine/cost_change_estimate.h"
#include "chromlat/engine/cost_kernels.h"

namespace {

void print_row(std::ostream& out, const char* option, const char* value, const char* default_value,
               const char* help) {
    // setw holds for one insertion only, so it is repeated for each column; a text longer than its
    // ten characters is not cut but pushes the rest of the row right.
    out << "  " << std::left << std::setw(10) << option << std::setw(10) << value << std::setw(10)
        << default_value << help << std::endl;
}

void print_flag(std::ostream& out, const char* flags, const char* help) {
    // 30 spans the three ten-character columns of print_row(), so the help texts line up.
    out << "  " << std::left << std::setw(30) << flags << help << std::endl;
}

}  // namespace

namespace {

// The options by what they are about, the ones kept only for compatibility last; an option of the
// table that no group names is listed under "Other".
struct Option_group {
    const char* title;
    std::vector<const char*> options;
};

const std::vector<Option_group>& option_groups() {
    // The compatibility group must stay last: print_groups() recognises it by position, not by
    // title.
    static const std::vector<Option_group> groups = {
        {"Input", {"-contacts", "-chrom", "-balance", "-weight", "-i", "-i2", "-res"}},
        {"Model",
         {"-stages", "-alpha", "-complete", "-refine", "-t", "-t2", "-e", "-d1", "-exclude", "-rwindow",
          "-rsweeps", "-rt", "-finish", "-embed", "-holdout", "-cost"}},
        {"Output", {"-o", "-pdb", "-cif", "-table", "-report", "-png", "-targets", "-ensemble", "-verbose"}},
        {"Run", {"-seed", "-runs", "-threads"}},
        {"Kept for compatibility (no effect on the result)",
         {"-o2", "-o3", "-l", "-rho", "-theta1", "-delta0", "-mu1", "-beta", "-tau", "-phi", "-d0", "-mu2"}},
    };
    return groups;
}

bool in_a_group(const char* name) {
    // Comparing through std::string matches the characters; two const char* would compare
    // addresses.
    for (const Option_group& group : option_groups())
        for (const char* option : group.options)
            if (std::string(option) == name) return true;
    return false;
}

void print_option(std::ostream& out, const Option_row& row) {
    print_row(out, row.name, option_kind_name(row.kind), row.default_value, row.help);
}

void print_groups(std::ostream& out) {
    const std::size_t compatibility = option_groups().size() - 1;
    for (std::size_t g = 0; g < option_groups().size(); ++g) {
        // The ungrouped options go just before the last group, so the compatibility options still
        // end the list.
        if (g == compatibility) {
            bool other = false;
            for (const Option_row& row : option_table())
                if (!in_a_group(row.name)) {
                    // The heading waits for the first ungrouped option, so it is absent when the
                    // groups cover the whole table.
                    if (!other) out << "Other:" << std::endl;
                    other = true;
                    print_option(out, row);
                }
        }
        out << option_groups()[g].title << ":" << std::endl;
        // A grouped name for which find_option() returns null is skipped without a message.
        for (const char* name : option_groups()[g].options)
            if (const Option_row* row = find_option(name)) print_option(out, *row);
    }
}

}  // namespace

void print_usage(std::ostream& out) {
    out << "Usage: chromlat -contacts contacts.mcool::/resolutions/N [-chrom NAME] -o model.txt [option "
           "value]..."
        << std::endl;
    out << "       chromlat -i distances.txt [-i2 coarse.txt -res 0.05] -o model.txt [option value]..."
        << std::endl;
    out << "Builds a 3D chromosome model from Hi-C contact counts (-contacts: a .hic or cooler file, BG2, "
           "pairs or a text matrix) or from a target distance matrix (-i) by lattice simulated annealing."
        << std::endl;
    // The threshold follows its constant, but "ten bins" and "500 kb" are fixed text to be kept in
    // step by hand.
    out << "Below -res " << two_stage_below_mb
        << " Mb it anneals in two stages: a coarse chain of ten bins a bead, then every bin; from -i, -i2 "
           "gives "
           "the 500 kb matrix and -i the high-resolution one."
        << std::endl;
    out << std::endl;
    out << "Options (each takes the next argument as its value):" << std::endl;
    print_row(out, "option", "value", "default", "what it does");
    print_groups(out);
    print_flag(out, "-h, --help", "print this text and exit");
    print_flag(out, "-v, --version", "print the version and exit");
    // Unlike setw, std::left stays set on the stream; this puts back right alignment for whatever
    // the caller prints next.
    out << std::right;
}

void print_version(std::ostream& out) {
    out << "chromlat " << chromlat_version << std::endl;
    out << "kernels: exact " << selected_cost_kernels().name << ", estimate "
        << selected_cost_change_kernels().name << std::endl;
}
