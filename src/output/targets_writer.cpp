/*
 * Writes targets as plain numeric text and a chain's beads as a tab-separated table, each to a
 * stream the caller supplies, and names side files by appending a suffix. Neither writer tests the
 * stream, so detecting a failed write is left to the caller.
 */
#include "chromlat/output/targets_writer.h"

#include <charconv>

#include "chromlat/messages/printable_names.h"

void write_target_matrix(std::ostream& out, const Target_block& targets) {
    std::string line;
    char number[32];
    for (std::size_t r = 0; r < targets.rows(); ++r) {
        line.clear();
        for (std::size_t j = 0; j < targets.columns(); ++j) {
            if (j > 0) line += ' ';
            // to_chars adds no terminating zero, so the text is taken up to written.ptr; the
            // shortest form of a double fits within 32 characters.
            const auto written = std::to_chars(number, number + sizeof number, targets.at(r, j));
            line.append(number, written.ptr);
        }
        line += '\n';
        out << line;
    }
}

void write_bead_bins(std::ostream& out, const Chain_genome& genome) {
    const std::size_t per_coarse_bead = genome.beads_per_coarse_bead;
    out << "bead\tchrom\tstart\tend\tbin_id\tmasked" << (per_coarse_bead > 0 ? "\tcoarse_bead\n" : "\n");
    for (std::size_t k = 0; k < genome.bins.size(); ++k) {
        const Genome_bin& bin = genome.bins[k];
        out << k + 1 << '\t' << printable_name(bin.chrom) << '\t' << bin.start << '\t' << bin.end << '\t';
        if (bin.id == Genome_bin::no_bin_id) {
            out << '.';
        } else {
            out << bin.id;
        }
        out << '\t' << (is_masked(genome, k) ? "yes" : "no");
        // Integer division groups neighbouring beads: with 10 per coarse bead, k = 9 prints 1 and
        // k = 10 prints 2.
        if (per_coarse_bead > 0) out << '\t' << k / per_coarse_bead + 1;
        out << '\n';
    }
}

std::string coarse_targets_path(const std::string& targets_path) { return targets_path + ".coarse.txt"; }

std::string bead_bins_path(const std::string& matrix_path) { return matrix_path + ".beads.tsv"; }
