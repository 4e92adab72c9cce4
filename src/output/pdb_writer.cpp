/*
 * Prints a bead chain, or several models of it, as fixed-column PDB text, and tells beforehand
 * whether the numbers fit those columns. The problem functions check and write nothing; the write
 * functions check nothing themselves, so a check has to come first. A single chain is turned into
 * a coordinate list, so one model and many take the same path: remarks, atoms with TER, bonds,
 * END. Residue numbers and fit errors are looked up by bead position without a bounds check, so
 * both lists must cover each model.
 */
#include "chromlat/output/pdb_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "chromlat/messages/printable_names.h"

namespace {

constexpr long max_serial = 99999;
constexpr long max_residue_number = 9999;
// The minus sign takes one of the four columns, so the negative side ends at three digits.
constexpr long min_residue_number = -999;
constexpr double min_coordinate = -999.9995;  // the smallest that prints as 8.3f
// Both bounds are themselves refused: about here 8.3f rounds up to 10000.000, nine characters in
// an eight-character column.
constexpr double max_coordinate = 9999.9995;
constexpr int coordinate_width = 8;
constexpr double max_b_factor = 999.99;
constexpr double present_occupancy = 1.0;
constexpr double masked_occupancy = 0.0;  // a bead without data: no measured contact placed it
constexpr int record_width = 80;
// Free text on the model; 250 is the remark of experiment details that no other type holds.
constexpr const char remark_prefix[] = "REMARK 250 ";

double b_factor_of(double fit_error) {
    // NaN is caught before the clamp, which would let it through and print it as text in a number
    // column. Infinity is cut to 999.99, the widest value that 6.2f holds.
    if (std::isnan(fit_error)) return 0.0;
    return std::clamp(fit_error, 0.0, max_b_factor);
}

// NaN fails both comparisons, so it counts as not fitting, as infinity does.
bool fits_coordinate_column(double value) { return value > min_coordinate && value < max_coordinate; }

// An 8-column coordinate with three decimals, or fewer where 8.3f would fill the column (1000 on,
// -100 and below): a blank then still parts it from the one before, for scripts that split on blanks.
std::string coordinate_column(double value) {
    char text[32];
    int decimals = 3;
    // Drops decimals until at most 7 characters are left: 1234.5678 gives "1234.568" (8), then
    // "1234.57" (7). A checked 9999.999 rounds up on the way and ends as "10000.0".
    while (std::snprintf(text, sizeof text, "%.*f", decimals, value) > coordinate_width - 1 && decimals > 0)
        --decimals;
    char column[40];
    std::snprintf(column, sizeof column, "%*s", coordinate_width, text);
    return column;
}

std::string atom_record(long serial, long residue, double x, double y, double z, double occupancy,
                        double b_factor) {
    char line[96];
    // The field widths are minimums: a number too wide for its field pushes the later columns to
    // the right instead of being cut. The temporary coordinate strings live until this call
    // returns, so their pointers stay valid.
    std::snprintf(line, sizeof line, "ATOM  %5ld  %-3s %3s %s%4ld    %s%s%s%6.2f%6.2f          %2s  \n",
                  serial, bead_atom_name, bead_residue_name, bead_chain_id, residue,
                  coordinate_column(x).c_str(), coordinate_column(y).c_str(), coordinate_column(z).c_str(),
                  occupancy, b_factor, bead_element);
    return line;
}

std::size_t count_masked(const Chain_genome& genome) {
    std::size_t masked = 0;
    for (bool bead_masked : genome.masked) masked += bead_masked;
    return masked;
}

// What the model is and where in the genome it lies; a text too long for the record is
// written whole rather than cut.
std::vector<std::string> remarks_of(const Bead_annotations& beads, std::size_t count) {
    std::vector<std::string> texts;
    if (!beads.version.empty())
        texts.push_back(std::string("PROGRAM: ") + program_name + " " + beads.version);
    const Chain_genome& genome = beads.genome;
    // The chromosome, region and bin size are asked for only when there are bins.
    if (!genome.bins.empty()) {
        texts.push_back("CHROMOSOME: " + printable_name(chromosome_of(genome)));
        texts.push_back("REGION: " + printable_name(region_of(genome)));
        texts.push_back("BIN SIZE: " + std::to_string(bin_size_of(genome)) + " BP");
        texts.push_back("BEAD K (RESIDUE K) IS BIN K OF THE REGION, K = 1 TO " + std::to_string(count));
    }
    // A mask list without a masked bead still gets its line, with a count of 0; only an empty list
    // leaves it out.
    if (!genome.masked.empty()) {
        texts.push_back("MASKED BEADS (NO USABLE CONTACTS): " + std::to_string(count_masked(genome)) +
                        ", OCCUPANCY 0.00");
    }
    texts.push_back("COORDINATES IN LATTICE UNITS");
    return texts;
}

void write_remarks(std::ostream& out, const Bead_annotations& beads, std::size_t count) {
    for (const std::string& text : remarks_of(beads, count)) {
        std::string line = remark_prefix + text;
        // The prefix takes 11 columns, so a text of up to 69 characters comes out exactly 80 wide.
        if (line.size() < record_width) line.resize(record_width, ' ');
        out << line << '\n';
    }
}

void write_conect(std::ostream& out, long serial, long beads) {
    char line[64];
    int used = std::snprintf(line, sizeof line, "CONECT%5ld", serial);
    // The end beads have one neighbour, the others two: of 3 beads, 1 lists 2, 2 lists 1 and 3,
    // and 3 lists 2. Each bond is thus written from both of its ends.
    if (serial > 1) used += std::snprintf(line + used, sizeof line - used, "%5ld", serial - 1);
    if (serial < beads) used += std::snprintf(line + used, sizeof line - used, "%5ld", serial + 1);
    out << line << '\n';
}

void write_model_atoms(std::ostream& out, const Bead_coordinates& model, const Bead_annotations& beads) {
    const long count = static_cast<long>(model.size());
    for (long k = 0; k < count; ++k) {
        const std::size_t at = static_cast<std::size_t>(k);
        const Point bead = model[at];
        const double occupancy = is_masked(beads.genome, at) ? masked_occupancy : present_occupancy;
        out << atom_record(k + 1, beads.residue_numbers[at], bead.x, bead.y, bead.z, occupancy,
                           b_factor_of(beads.fit_errors[at]));
    }
    // TER takes the serial after the last atom and repeats the last residue number of the whole
    // list, which must therefore end at the model's last bead. An empty model gets no TER.
    if (count > 0) {
        char line[96];
        std::snprintf(line, sizeof line, "TER   %5ld      %3s %s%4ld\n", count + 1, bead_residue_name,
                      bead_chain_id, beads.residue_numbers.back());
        out << line;
    }
}

void write_bonds(std::ostream& out, long count) {
    // A lone bead has no neighbour, and its CONECT record would name no partner.
    if (count > 1) {
        for (long serial = 1; serial <= count; ++serial) write_conect(out, serial, count);
    }
}

}  // namespace

std::string pdb_numbering_problem(const std::vector<long>& residue_numbers) {
    const long beads = static_cast<long>(residue_numbers.size());
    // The extra one is the serial of TER: 99998 beads pass, with TER at 99999, while 99999 beads
    // are refused.
    if (beads + 1 > max_serial) {
        return "the chain has " + std::to_string(beads) + " beads, more than the " +
               std::to_string(max_serial - 1) + " atoms of PDB's 5-digit serials";
    }
    for (long k = 0; k < beads; ++k) {
        const long residue = residue_numbers[static_cast<std::size_t>(k)];
        if (residue > max_residue_number || residue < min_residue_number) {
            return "bead " + std::to_string(k + 1) + " has residue number " + std::to_string(residue) +
                   ", beyond PDB's 4-digit residue numbers";
        }
    }
    return "";
}

std::string pdb_column_problem(const Double_list& chain, const Bead_annotations& beads) {
    // Takes the coordinates the same way as write_pdb, so the values checked are the values
    // printed.
    const Bead_coordinates coordinates = bead_coordinates_of(chain);
    return pdb_models_problem({coordinates}, beads);
}

std::string pdb_models_problem(const std::vector<Bead_coordinates>& models, const Bead_annotations& beads) {
    std::string problem = pdb_numbering_problem(beads.residue_numbers);
    if (!problem.empty()) return problem;
    for (const Bead_coordinates& model : models) {
        for (std::size_t k = 0; k < model.size(); ++k) {
            for (double value : {model[k].x, model[k].y, model[k].z}) {
                if (fits_coordinate_column(value)) continue;
                char text[64];
                // The short %g form keeps even a huge value, such as 1e+300, within the buffer.
                std::snprintf(text, sizeof text, "%g", value);
                return "bead " + std::to_string(k + 1) + " has coordinate " + text +
                       ", beyond PDB's 8.3f columns (-999.999 to 9999.999)";
            }
        }
    }
    return "";
}

void write_pdb(std::ostream& out, const Double_list& chain, const Bead_annotations& beads) {
    const Bead_coordinates coordinates = bead_coordinates_of(chain);
    write_remarks(out, beads, chain.size());
    write_model_atoms(out, coordinates, beads);
    write_bonds(out, static_cast<long>(chain.size()));
    out << "END\n";
}

void write_pdb_models(std::ostream& out, const std::vector<Bead_coordinates>& models,
                      const Bead_annotations& beads) {
    // The first model's size serves the remarks and the shared bonds, so all models must have the
    // same number of beads.
    const std::size_t count = models.empty() ? 0 : models.front().size();
    write_remarks(out, beads, count);
    for (std::size_t m = 0; m < models.size(); ++m) {
        char line[32];
        std::snprintf(line, sizeof line, "MODEL     %4zu", m + 1);
        out << line << '\n';
        write_model_atoms(out, models[m], beads);
        out << "ENDMDL\n";
    }
    write_bonds(out, static_cast<long>(count));
    out << "END\n";
}
