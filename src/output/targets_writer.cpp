#include "output/targets_writer.h"

#include <charconv>

#include "messages/printable_names.h"

void write_target_matrix(std::ostream& out, const Target_block& targets) {
    std::string line;
    char number[32];
    for (std::size_t r = 0; r < targets.rows(); ++r) {
        line.clear();
        for (std::size_t j = 0; j < targets.columns(); ++j) {
            if (j > 0) line += ' ';
            const auto written = std::to_chars(number, number + sizeof number, targets.at(r, j));
            line.append(number, written.ptr);
        }
        line += '\n';
        out << line;
    }
}

void write_bead_bins(std::ostream& out, const std::vector<Genome_bin>& bins) {
    out << "bead\tchrom\tstart\tend\n";
    for (std::size_t k = 0; k < bins.size(); ++k)
        out << k + 1 << '\t' << printable_name(bins[k].chrom) << '\t' << bins[k].start << '\t' << bins[k].end
            << '\n';
}

std::string coarse_targets_path(const std::string& targets_path) { return targets_path + ".coarse.txt"; }

std::string bead_bins_path(const std::string& matrix_path) { return matrix_path + ".beads.tsv"; }
