#include "output/cif_writer.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

std::string shortest(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// Biopython refuses an atom without a B-factor, so a bead without one gets 0, as in PDB.
std::string b_factor_of(double fit_error) { return shortest(std::isnan(fit_error) ? 0.0 : fit_error); }

void write_loop_header(std::ostream& out, const char* category, std::initializer_list<const char*> items) {
    out << "loop_\n";
    for (const char* item : items) out << category << '.' << item << '\n';
}

void write_atom_sites(std::ostream& out, const Double_list& chain, const Bead_annotations& beads) {
    write_loop_header(
        out, "_atom_site",
        {"group_PDB", "id", "type_symbol", "label_atom_id", "label_alt_id", "label_comp_id", "label_asym_id",
         "label_entity_id", "label_seq_id", "pdbx_PDB_ins_code", "Cartn_x", "Cartn_y", "Cartn_z", "occupancy",
         "B_iso_or_equiv", "auth_seq_id", "auth_asym_id", "pdbx_PDB_model_num"});
    for (std::size_t k = 0; k < chain.size(); ++k) {
        const Point bead = chain.point(k);
        out << "ATOM " << k + 1 << ' ' << bead_element << ' ' << bead_atom_name << " . " << bead_residue_name
            << ' ' << bead_chain_id << " 1 " << k + 1 << " ? " << shortest(bead.x) << ' ' << shortest(bead.y)
            << ' ' << shortest(bead.z) << " 1 " << b_factor_of(beads.fit_errors[k]) << ' '
            << beads.residue_numbers[k] << ' ' << bead_chain_id << " 1\n";
    }
    out << "#\n";
}

void write_partner(std::ostream& out, std::size_t bead, const Bead_annotations& beads) {
    out << ' ' << bead_chain_id << ' ' << bead_residue_name << ' ' << bead + 1 << ' ' << bead_atom_name << ' '
        << bead_chain_id << ' ' << beads.residue_numbers[bead];
}

void write_bonds(std::ostream& out, const Double_list& chain, const Bead_annotations& beads) {
    write_loop_header(out, "_struct_conn",
                      {"id", "conn_type_id", "ptnr1_label_asym_id", "ptnr1_label_comp_id",
                       "ptnr1_label_seq_id", "ptnr1_label_atom_id", "ptnr1_auth_asym_id", "ptnr1_auth_seq_id",
                       "ptnr2_label_asym_id", "ptnr2_label_comp_id", "ptnr2_label_seq_id",
                       "ptnr2_label_atom_id", "ptnr2_auth_asym_id", "ptnr2_auth_seq_id"});
    for (std::size_t k = 0; k + 1 < chain.size(); ++k) {
        out << "covale" << k + 1 << " covale";
        write_partner(out, k, beads);
        write_partner(out, k + 1, beads);
        out << '\n';
    }
    out << "#\n";
}

}  // namespace

void write_cif(std::ostream& out, const Double_list& chain, const Bead_annotations& beads) {
    out << "data_chromlat\n#\n_entry.id chromlat\n#\n_entity.id 1\n_entity.type polymer\n#\n";
    if (!(chain.size() == 0)) write_atom_sites(out, chain, beads);
    if (chain.size() > 1) write_bonds(out, chain, beads);
}
