/*
 * Prints a bead chain, or several models of it, as one mmCIF data block. write_cif wraps its chain
 * in a one-model list and hands it to write_cif_models, which sets the order: header, atom rows,
 * bonds, then bins and masks. The bead count comes from the first model and serves the bonds and
 * bead rows, so the models are expected to be equally long. fit_errors and residue_numbers are
 * indexed by bead with no bounds check and must cover the beads written.
 */
#include "chromlat/output/cif_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "chromlat/output/coordinate_fields.h"

namespace {

// Biopython refuses an atom without a B-factor, so a bead without one gets 0, as in PDB.
std::string b_factor_of(double fit_error) { return round_trip_text(std::isnan(fit_error) ? 0.0 : fit_error); }

// The order of items fixes the column order: rows written after this header must give their values
// in the same order and number, as a CIF loop tells its columns apart by position alone.
void write_loop_header(std::ostream& out, const char* category, std::initializer_list<const char*> items) {
    out << "loop_\n";
    for (const char* item : items) out << category << '.' << item << '\n';
}

// Works for either signedness of char: a byte beyond ASCII is negative and fails the first test,
// or is 128 and up and fails the second. Blanks, tabs and newlines fail too.
bool printable_ascii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

// A value as CIF reads it back: bare when it can be, else quoted, else a text field. CIF readers
// take bytes beyond ASCII (a UTF-8 chromosome name) only within quotes.
std::string cif_value(const std::string& text) {
    // Writing nothing would shift the later values of a loop row by one column; ? is CIF's mark
    // for an unknown value.
    if (text.empty()) return "?";
    // A leading _ would read as a tag and a leading # as a comment, and a lone . or ? as a missing
    // value. So chr1 goes out bare, _chr1 in quotes.
    const bool plain = printable_ascii(text) &&
                       std::string("_#$[];").find(text.front()) == std::string::npos && text != "." &&
                       text != "?";
    if (plain) return text;
    // Inside quotes, a quote followed by a blank would end the value early: "my chr" is quoted,
    // while "5' end" becomes a text field.
    if (text.find('\n') == std::string::npos && text.find("' ") == std::string::npos && text.back() != '\'')
        return "'" + text + "'";
    // The semicolons that open and close a text field count only at the start of a line, hence the
    // newline before each.
    return "\n;" + text + "\n;\n";
}

std::string id_text(std::int64_t id) { return id == Genome_bin::no_bin_id ? "." : std::to_string(id); }

void write_header(std::ostream& out, const Bead_annotations& beads) {
    out << "data_" << program_name << "\n#\n_entry.id " << program_name << "\n#\n";
    // Without a version the whole software category is left out.
    if (!beads.version.empty()) {
        out << "_software.pdbx_ordinal 1\n_software.name " << program_name << "\n_software.version "
            << cif_value(beads.version) << "\n_software.classification 'model building'\n#\n";
    }
    // Atom rows repeat this id as their label_entity_id; the two must stay equal.
    out << "_entity.id 1\n_entity.type polymer\n";
    const Chain_genome& genome = beads.genome;
    if (!genome.bins.empty()) {
        out << "_entity.pdbx_description "
            << cif_value("chromosome region " + region_of(genome) + " in bins of " +
                         std::to_string(bin_size_of(genome)) + " bp")
            << "\n";
    }
    out << "#\n";
}

void write_genome(std::ostream& out, const Bead_annotations& beads, std::size_t count) {
    const Chain_genome& genome = beads.genome;
    // Bins and mask come independently, and either is enough for the bead rows. With a mask alone,
    // chromosome and bin size are written as dots.
    if (genome.bins.empty() && genome.masked.empty()) return;
    out << "_chromlat_model.entry_id " << program_name << "\n_chromlat_model.chromosome "
        << (genome.bins.empty() ? "." : cif_value(chromosome_of(genome))) << "\n_chromlat_model.bin_size "
        << (genome.bins.empty() ? "." : std::to_string(bin_size_of(genome))) << "\n#\n";
    write_loop_header(out, "_chromlat_bead", {"id", "chrom", "start", "end", "bin_id", "masked"});
    for (std::size_t k = 0; k < count; ++k) {
        out << k + 1 << ' ';
        if (k < genome.bins.size()) {
            const Genome_bin& bin = genome.bins[k];
            out << cif_value(bin.chrom) << ' ' << bin.start << ' ' << bin.end << ' ' << id_text(bin.id);
        } else {
            // Dots for chrom, start, end and bin_id, so that a bead beyond the listed bins still
            // fills its six columns.
            out << ". . . .";
        }
        out << ' ' << (is_masked(genome, k) ? "yes" : "no") << '\n';
    }
    out << "#\n";
}

void write_atom_sites(std::ostream& out, const std::vector<Bead_coordinates>& models,
                      const Bead_annotations& beads) {
    write_loop_header(
        out, "_atom_site",
        {"group_PDB", "id", "type_symbol", "label_atom_id", "label_alt_id", "label_comp_id", "label_asym_id",
         "label_entity_id", "label_seq_id", "pdbx_PDB_ins_code", "Cartn_x", "Cartn_y", "Cartn_z", "occupancy",
         "B_iso_or_equiv", "auth_seq_id", "auth_asym_id", "pdbx_PDB_model_num"});
    // Runs on through the models, since atom ids must be unique in the block: with two models of
    // 100 beads the second starts at id 101, while its label_seq_id starts at 1 again.
    std::size_t serial = 0;
    for (std::size_t m = 0; m < models.size(); ++m) {
        for (std::size_t k = 0; k < models[m].size(); ++k) {
            const Point bead = models[m][k];
            out << "ATOM " << ++serial << ' ' << bead_element << ' ' << bead_atom_name << " . "
                << bead_residue_name << ' ' << bead_chain_id << " 1 " << k + 1 << " ? "
                << round_trip_text(bead.x) << ' ' << round_trip_text(bead.y) << ' ' << round_trip_text(bead.z)
                << (is_masked(beads.genome, k) ? " 0 " : " 1 ") << b_factor_of(beads.fit_errors[k]) << ' '
                << beads.residue_numbers[k] << ' ' << bead_chain_id << ' ' << m + 1 << '\n';
        }
    }
    out << "#\n";
}

// Six fields for one end of a bond, in the order of the ptnr items in write_bonds. They repeat the
// names and numbers of the bead's atom row, by which a reader finds the atom. bead counts from 0.
void write_partner(std::ostream& out, std::size_t bead, const Bead_annotations& beads) {
    out << ' ' << bead_chain_id << ' ' << bead_residue_name << ' ' << bead + 1 << ' ' << bead_atom_name << ' '
        << bead_chain_id << ' ' << beads.residue_numbers[bead];
}

void write_bonds(std::ostream& out, std::size_t count, const Bead_annotations& beads) {
    write_loop_header(out, "_struct_conn",
                      {"id", "conn_type_id", "ptnr1_label_asym_id", "ptnr1_label_comp_id",
                       "ptnr1_label_seq_id", "ptnr1_label_atom_id", "ptnr1_auth_asym_id", "ptnr1_auth_seq_id",
                       "ptnr2_label_asym_id", "ptnr2_label_comp_id", "ptnr2_label_seq_id",
                       "ptnr2_label_atom_id", "ptnr2_auth_asym_id", "ptnr2_auth_seq_id"});
    // k + 1 < count also holds for a count of 0, where count - 1 would wrap around. Three beads
    // give covale1 (1 to 2) and covale2 (2 to 3).
    for (std::size_t k = 0; k + 1 < count; ++k) {
        out << "covale" << k + 1 << " covale";
        write_partner(out, k, beads);
        write_partner(out, k + 1, beads);
        out << '\n';
    }
    out << "#\n";
}

}  // namespace

void write_cif(std::ostream& out, const Double_list& chain, const Bead_annotations& beads) {
    const Bead_coordinates coordinates = bead_coordinates_of(chain);
    write_cif_models(out, {coordinates}, beads);
}

void write_cif_models(std::ostream& out, const std::vector<Bead_coordinates>& models,
                      const Bead_annotations& beads) {
    const std::size_t count = models.empty() ? 0 : models.front().size();
    write_header(out, beads);
    if (count != 0) write_atom_sites(out, models, beads);
    // A single bead has no bond, and CIF does not allow a loop without rows.
    if (count > 1) write_bonds(out, count, beads);
    write_genome(out, beads, count);
}
