/*
 * Writes a chain as a tab-separated table, a header and then one line per bead. Each line is put
 * together in a reused string from the bead's place, coordinates, mask and fit error, then sent to
 * the stream whole.
 */
#include "chromlat/output/bead_table_writer.h"

#include <charconv>
#include <cmath>
#include <string>

#include "chromlat/messages/printable_names.h"

namespace {

void append_number(std::string& line, double value) {
    // NaN is spelled out here so that its sign bit cannot change the text.
    if (std::isnan(value)) {
        line += "nan";
        return;
    }
    char text[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // at most 24 characters, so 32 are enough.
    line.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Where bead k (from 0) lies: its bin, or without bins its place along the chain.
void append_place(std::string& line, const Chain_genome& genome, std::size_t k) {
    if (k < genome.bins.size()) {
        const Genome_bin& bin = genome.bins[k];
        line += printable_name(bin.chrom) + '\t' + std::to_string(bin.start) + '\t' + std::to_string(bin.end);
    } else {
        // Bead 4 without a bin gives a dot, 4 and 5, a half-open interval one bead long.
        line += ".\t" + std::to_string(k) + '\t' + std::to_string(k + 1);
    }
}

}  // namespace

void write_bead_table(std::ostream& out, const Double_list& chain, const Bead_annotations& beads) {
    out << "chrom\tstart\tend\tx\ty\tz\tmasked\tfit_error\n";
    std::string line;
    for (std::size_t k = 0; k < chain.size(); ++k) {
        const Point bead = chain.point(k);
        line.clear();
        append_place(line, beads.genome, k);
        for (double value : {bead.x, bead.y, bead.z}) {
            line += '\t';
            append_number(line, value);
        }
        line += is_masked(beads.genome, k) ? "\tyes\t" : "\tno\t";
        // A bead beyond the end of fit_errors gets nan, so every line keeps its eight columns.
        append_number(line, k < beads.fit_errors.size() ? beads.fit_errors[k] : NAN);
        line += '\n';
        out << line;
    }
}
