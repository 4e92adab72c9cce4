#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "driver/options.h"
#include "driver/structure_outputs.h"
#include "engine/cost_change_estimate.h"
#include "engine/cost_kernels.h"
#include "output/cif_writer.h"
#include "output/pdb_writer.h"
#include "output/report_writer.h"
#include "support/capture.h"
#include "support/lattice_walk.h"
#include "support/test_simulation.h"

namespace {

Double_list chain_of(const std::vector<std::vector<double>>& beads) {
    Double_list list;
    for (const auto& b : beads) list.append_node(b[0], b[1], b[2]);
    return list;
}

const Double_list three_beads = chain_of({{0, 0, 0}, {2, 0, 0}, {-3.25, 100, 7.0004}});
const Bead_annotations three_annotations{bead_numbers(3), {0.254, NAN, 1234.5}};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(PdbFile, RecordsColumnByColumn) {
    std::ostringstream out;
    write_pdb(out, three_beads, three_annotations);
    EXPECT_EQ(out.str(),
              "ATOM      1  CA  MET A   1       0.000   0.000   0.000  1.00  0.25           C  \n"
              "ATOM      2  CA  MET A   2       2.000   0.000   0.000  1.00  0.00           C  \n"
              "ATOM      3  CA  MET A   3      -3.250 100.000   7.000  1.00999.99           C  \n"
              "TER       4      MET A   3\n"
              "CONECT    1    2\n"
              "CONECT    2    1    3\n"
              "CONECT    3    2\n"
              "END\n");
    for (const std::string& line : lines_of(out.str()))
        if (line.rfind("ATOM", 0) == 0) {
            EXPECT_EQ(line.size(), 80u);
        }
}

TEST(PdbFile, OneBeadHasNoConect) {
    std::ostringstream out;
    write_pdb(out, chain_of({{1, 2, 3}}), Bead_annotations{{5}, {0.5}});
    EXPECT_EQ(out.str(),
              "ATOM      1  CA  MET A   5       1.000   2.000   3.000  1.00  0.50           C  \n"
              "TER       2      MET A   5\n"
              "END\n");
}

TEST(PdbFile, ChainsBeyondTheFixedColumnsAreRefused) {
    struct Case {
        std::vector<std::vector<double>> beads;
        std::vector<long> residues;
        std::string problem;
    };
    const std::vector<Case> cases = {
        {{{9999.999, -999.999, 0}}, {9999}, ""},
        {{{0, 0, 0}, {10000, 0, 0}},
         {1, 2},
         "bead 2 has coordinate 10000, beyond PDB's 8.3f columns (-999.999 to 9999.999)"},
        {{{0, -1000, 0}},
         {1},
         "bead 1 has coordinate -1000, beyond PDB's 8.3f columns (-999.999 to 9999.999)"},
        {{{0, 0, 9999.9996}},
         {1},
         "bead 1 has coordinate 10000, beyond PDB's 8.3f columns (-999.999 to 9999.999)"},
        {{{0, 0, NAN}}, {1}, "bead 1 has coordinate nan, beyond PDB's 8.3f columns (-999.999 to 9999.999)"},
        {{{0, 0, 0}, {2, 0, 0}},
         {1, 10000},
         "bead 2 has residue number 10000, beyond PDB's 4-digit residue numbers"},
        {{{0, 0, 0}}, {-1000}, "bead 1 has residue number -1000, beyond PDB's 4-digit residue numbers"},
    };
    for (const Case& c : cases) {
        Double_list chain = chain_of(c.beads);
        EXPECT_EQ(
            pdb_column_problem(chain, Bead_annotations{c.residues, std::vector<double>(c.beads.size())}),
            c.problem);
    }
    EXPECT_EQ(pdb_numbering_problem(bead_numbers(9999)), "");
    EXPECT_EQ(pdb_numbering_problem(bead_numbers(10000)),
              "bead 10000 has residue number 10000, beyond PDB's 4-digit residue numbers");
    EXPECT_EQ(pdb_numbering_problem(bead_numbers(99999)),
              "the chain has 99999 beads, more than the 99998 atoms of PDB's 5-digit serials");
}

TEST(PdbFile, TooManyBeadsRefusedBeforeTheAnnealingWithAPointerToCif) {
    Options options;
    set_default_options(options);
    options.pdb_output = "model.pdb";
    child_outcome child = run_in_child([&] { check_pdb_numbering(options, bead_numbers(10000)); });
    EXPECT_EQ(child.exit_status, 1);
    EXPECT_EQ(
        child.out,
        "File :< model.pdb >cannot be written as PDB: bead 10000 has residue number 10000, beyond PDB's "
        "4-digit residue numbers; write the structure with -cif instead\n");
    options.pdb_output = "none";
    EXPECT_EQ(run_in_child([&] { check_pdb_numbering(options, bead_numbers(10000)); }).exit_status, 0);
}

TEST(CifFile, AtomSitesAndBonds) {
    std::ostringstream out;
    write_cif(out, chain_of({{0, 0, 0}, {1.25, 0.1, -2}}), Bead_annotations{{1, 2}, {0.5, NAN}});
    const std::string atom_site =
        "loop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
        "_atom_site.label_alt_id\n_atom_site.label_comp_id\n_atom_site.label_asym_id\n"
        "_atom_site.label_entity_id\n_atom_site.label_seq_id\n_atom_site.pdbx_PDB_ins_code\n"
        "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n_atom_site.occupancy\n"
        "_atom_site.B_iso_or_equiv\n_atom_site.auth_seq_id\n_atom_site.auth_asym_id\n"
        "_atom_site.pdbx_PDB_model_num\n";
    const std::string struct_conn =
        "loop_\n_struct_conn.id\n_struct_conn.conn_type_id\n_struct_conn.ptnr1_label_asym_id\n"
        "_struct_conn.ptnr1_label_comp_id\n_struct_conn.ptnr1_label_seq_id\n_struct_conn.ptnr1_label_atom_"
        "id\n"
        "_struct_conn.ptnr1_auth_asym_id\n_struct_conn.ptnr1_auth_seq_id\n_struct_conn.ptnr2_label_asym_id\n"
        "_struct_conn.ptnr2_label_comp_id\n_struct_conn.ptnr2_label_seq_id\n_struct_conn.ptnr2_label_atom_"
        "id\n"
        "_struct_conn.ptnr2_auth_asym_id\n_struct_conn.ptnr2_auth_seq_id\n";
    EXPECT_EQ(out.str(), "data_chromlat\n#\n_entry.id chromlat\n#\n_entity.id 1\n_entity.type polymer\n#\n" +
                             atom_site +
                             "ATOM 1 C CA . MET A 1 1 ? 0 0 0 1 0.5 1 A 1\n"
                             "ATOM 2 C CA . MET A 1 2 ? 1.25 0.1 -2 1 0 2 A 1\n#\n" +
                             struct_conn + "covale1 covale A MET 1 CA A 1 A MET 2 CA A 2\n#\n");
}

TEST(RunReport, KeysInOrderAndUndefinedScoresAsNull) {
    Run_record record{"1.2.3",
                      {"chromlat", "-i", "m\xff.txt"},
                      7,
                      {{"m\xff.txt", 3}},
                      {{"coarse", 3, 2, 600, 31, 0.25}},
                      {{"reading", 0.5}, {"cooling", 1.5}, {"writing", 0.25}},
                      {}};
    record.exact_kernel = "avx2";
    record.estimate_kernel = "avx512";
    std::ostringstream out;
    write_report(out, record,
                 {{"coarse", Fit_scores{1.0, 0.5, 0.125, 0.25, 1.0, 3, 3}, {}},
                  {"fine", Fit_scores{NAN, NAN, 0.0, 0.0, NAN, 1, 1}, 0.75}});
    EXPECT_EQ(out.str(), R"({
  "version": "1.2.3",
  "command_line": [
    "chromlat",
    "-i",
    "m)"
                         "\xef\xbf\xbd"
                         R"(.txt"
  ],
  "seed": 7,
  "inputs": [
    {
      "path": "m)"
                         "\xef\xbf\xbd"
                         R"(.txt",
      "beads": 3
    }
  ],
  "stages": [
    {
      "name": "coarse",
      "beads": 3,
      "temperature_levels": 2,
      "steps": 600,
      "accepted_moves": 31,
      "final_cost": 0.25
    }
  ],
  "wall_time_seconds": {
    "reading": 0.5,
    "cooling": 1.5,
    "writing": 0.25
  },
  "kernels": {
    "exact": "avx2",
    "estimate": "avx512"
  },
  "final_cost": 0.25,
  "fit_scores": {
    "coarse": {
      "restrained_pairs": 3,
      "spearman": 1.0,
      "pearson": 0.5,
      "median_relative_error": 0.125,
      "p90_relative_error": 0.25,
      "bond_range_fraction": 1.0
    },
    "fine": {
      "restrained_pairs": 1,
      "spearman": null,
      "pearson": null,
      "median_relative_error": 0.0,
      "p90_relative_error": 0.0,
      "bond_range_fraction": null,
      "local_spearman": 0.75
    }
  }
}
)");
}

// ---- through the program -----------------------------------------------------------------

namespace {

struct Run_folder {
    temp_dir folder;
    Run_folder() { write_matrix_file(folder.file("m6.txt"), lattice_walk::make(6, 3).distances()); }
    std::string path(const std::string& name) const { return folder.file(name); }
    child_outcome run(const std::vector<std::string>& args) const {
        return run_chromlat_binary(args, folder.path, 60);
    }
};

}  // namespace

TEST(StructureOutputs, LeaveTheTranscriptAndTheCoordinatesAsTheyWere) {
    Run_folder f;
    child_outcome plain = f.run({"-i", "m6.txt", "-o", "plain.txt", "-seed", "5"});
    child_outcome full = f.run({"-i", "m6.txt", "-o", "full.txt", "-seed", "5", "-pdb", "m.pdb", "-cif",
                                "m.cif", "-report", "r.json", "-png", "m.png"});
    EXPECT_EQ(full.exit_status, 0) << full.out;
    EXPECT_EQ(full.out, plain.out);
    EXPECT_EQ(read_file(f.path("full.txt")), read_file(f.path("plain.txt")));
    for (const char* name : {"m.pdb", "m.cif", "r.json", "m.png"})
        EXPECT_TRUE(file_exists(f.path(name))) << name;
}

TEST(StructureOutputs, PathsRefusedBeforeAnyWork) {
    Run_folder f;
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    std::vector<Case> cases;
    for (const char* option : {"-pdb", "-cif", "-report", "-png"}) {
        cases.push_back(
            {{option, "nowhere/x"}, "File :< nowhere/x >cannot be written: its directory does not exist\n"});
    }
    cases.push_back(
        {{"-pdb", "out.txt"}, "File :< out.txt >cannot be written: -o and -pdb name the same file\n"});
    cases.push_back({{"-png", "m.png", "-report", "m.png"},
                     "File :< m.png >cannot be written: -report and -png name the same file\n"});
    cases.push_back({{"-cif", "m6.txt"}, "File :< m6.txt >cannot be written: it is the -i input file\n"});
    for (const Case& c : cases) {
        std::vector<std::string> args{"-i", "m6.txt", "-o", "out.txt"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        child_outcome run = f.run(args);
        EXPECT_EQ(run.exit_status, 1) << c.out;
        EXPECT_EQ(run.out, c.out);
        EXPECT_FALSE(file_exists(f.path("out.txt"))) << c.out;
    }
}

// Coordinates are known only at the end: the PDB is refused then, and the other files written.
TEST(StructureOutputs, CoordinatesBeyondPdbRefuseOnlyThePdb) {
    temp_dir folder;
    Simulation simulation = make_test_simulation({.bead_count = 2, .targets = {{0, 2}, {2, 0}}});
    simulation.chain.append_node(9998, 0, 0);
    simulation.chain.append_node(10000, 0, 0);
    Options options;
    set_default_options(options);
    options.pdb_output = folder.file("m.pdb");
    options.cif_output = folder.file("m.cif");
    Phase_clock clock;
    const std::vector<Stage_fit> fits = score_stages(options, simulation);
    bool written = true;
    const std::string out = capture_stdout(
        [&] { written = write_structure_outputs(options, simulation, fits, nullptr, clock, std::cout); });
    EXPECT_FALSE(written);
    EXPECT_EQ(out, "File :< " + options.pdb_output +
                       " >cannot be written as PDB: bead 2 has coordinate 10000, beyond PDB's 8.3f columns "
                       "(-999.999 to 9999.999); write the structure with -cif instead\n");
    EXPECT_FALSE(file_exists(options.pdb_output));
    EXPECT_NE(read_file(options.cif_output).find("ATOM 2 C CA . MET A 1 2 ? 10000 0 0 1 0 2 A 1\n"),
              std::string::npos);
}

TEST(StructureIdentity, BinNumbersCountAlongTheChromosome) {
    EXPECT_EQ(
        bin_numbers({{"chr2", 1000000, 1050000}, {"chr2", 1050000, 1100000}, {"chr2", 9700000, 9730000}}),
        (std::vector<long>{21, 22, 195}));
    EXPECT_TRUE(bin_numbers({}).empty());
}

TEST(StructureIdentity, BinNumbersOfBinsNoReaderWouldPass) {
    constexpr std::int64_t far = std::int64_t{1} << 62;
    EXPECT_EQ(bin_numbers({{"c", 0, 0}, {"c", 5, 5}}), (std::vector<long>{1, 6}));
    EXPECT_EQ(bin_numbers({{"c", -far, far}, {"c", far, far + 10}}), (std::vector<long>{1, 1}));
    EXPECT_EQ(bin_numbers({{"c", INT64_MAX, INT64_MAX}, {"c", 3, 2}}), (std::vector<long>{INT64_MAX, 4}));
}

// With contact input the residues carry the bins of the region; mmCIF keeps the bead number too.
TEST(StructureOutputs, ContactInputNumbersResiduesByBinAndTimesTheCompletion) {
    temp_dir folder;
    const child_outcome run = run_chromlat_binary(
        {"-contacts", source_path("examples/sample.cool"), "-chrom", "chr2:1000000-3000000", "-res", "0.05",
         "-o", "fine.txt", "-seed", "1", "-pdb", "m.pdb", "-cif", "m.cif", "-report", "r.json"},
        folder.path);
    ASSERT_EQ(run.exit_status, 0) << run.out;
    std::vector<std::string> atoms;
    for (const std::string& line : lines_of(read_file(folder.file("m.pdb"))))
        if (line.rfind("ATOM", 0) == 0) atoms.push_back(line);
    ASSERT_EQ(atoms.size(), 40u);
    EXPECT_EQ(atoms.front().substr(0, 26), "ATOM      1  CA  MET A  21");
    EXPECT_EQ(atoms.back().substr(0, 26), "ATOM     40  CA  MET A  60");
    const std::string cif = read_file(folder.file("m.cif"));
    EXPECT_NE(cif.find("\nATOM 40 C CA . MET A 1 40 ? "), std::string::npos);
    EXPECT_NE(cif.find(" 60 A 1\n#\n"), std::string::npos);
    EXPECT_NE(cif.find("covale39 covale A MET 39 CA A 59 A MET 40 CA A 60\n"), std::string::npos);
    // The completion of the targets is timed apart from the reading, and every phase in run order.
    const std::string report = read_file(folder.file("r.json"));
    std::size_t at = report.find("\"wall_time_seconds\"");
    for (const char* phase :
         {"reading", "completion", "cooling", "expansion", "fine_tuning", "scoring", "writing"}) {
        const std::size_t next = report.find("\"" + std::string(phase) + "\": ", at);
        EXPECT_NE(next, std::string::npos) << phase;
        at = next;
    }
}

TEST(RunReport, NamesTheKernelsThisProcessorRan) {
    temp_dir folder;
    const child_outcome run = run_chromlat_binary(
        {"-i", source_path("examples/example_matrix.txt"), "-o", "m.txt", "-seed", "3", "-report", "r.json"},
        folder.path);
    ASSERT_EQ(run.exit_status, 0) << run.out;
    EXPECT_NE(read_file(folder.file("r.json"))
                  .find(std::string("\"kernels\": {\n    \"exact\": \"") + selected_cost_kernels().name +
                        "\",\n    \"estimate\": \"" + selected_cost_change_kernels().name + "\"\n  },"),
              std::string::npos);
}
