/*
 * Checks the files that describe a finished structure: PDB, mmCIF, the bead table and the JSON
 * report. The first tests hand small chains and annotations straight to the writers and compare
 * the text, down to column widths, rounding and undefined values. Later ones run the program in a
 * temporary folder and compare its files with each other, above all with the coordinate file of
 * -o, whose numbers the table and the CIF must repeat. Others cover refusals, such as paths
 * refused before any work and coordinates refused for PDB at the end, and the helpers that derive
 * region, bin size and masks from the bins.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "chromlat/driver/options.h"
#include "chromlat/driver/run_plan.h"
#include "chromlat/driver/structure_outputs.h"
#include "chromlat/engine/cost_change_estimate.h"
#include "chromlat/engine/cost_kernels.h"
#include "chromlat/output/bead_table_writer.h"
#include "chromlat/output/cif_writer.h"
#include "chromlat/output/coordinate_fields.h"
#include "chromlat/output/pdb_writer.h"
#include "chromlat/output/report_writer.h"
#include "support/capture.h"
#include "support/lattice_walk.h"
#include "support/test_simulation.h"

namespace {

// Each inner list must hold at least three numbers, x, y and z; they are read without a check.
Double_list chain_of(const std::vector<std::vector<double>>& beads) {
    Double_list list;
    for (const auto& b : beads) list.append_node(b[0], b[1], b[2]);
    return list;
}

// The third bead carries the interesting values: a negative fraction, a three-digit number, and
// 7.0004, which three decimals turn into 7.000 and the CIF and table keep.
const Double_list three_beads = chain_of({{0, 0, 0}, {2, 0, 0}, {-3.25, 100, 7.0004}});
// Residue numbers, fit errors, bins and program version, in that order. The errors stand for an
// ordinary value, an undefined one and one too wide for its PDB column; there are no bins here.
const Bead_annotations three_annotations{bead_numbers(3), {0.254, NAN, 1234.5}, {}, ""};

// Beads 1 to 3 of chr2 at 50 kb from 1 Mb on, the second masked, as a cooler names them.
const Chain_genome three_bins{
    {{"chr2", 1000000, 1050000, 260}, {"chr2", 1050000, 1100000, 261}, {"chr2", 1100000, 1130000, 262}},
    {false, true, false},
    0};

// Line ends are dropped, and a final one does not add an empty line, so the size is the number of
// lines.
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
    // The fit error fills the last numeric column: 0.254 is rounded to 0.25, NaN becomes 0.00, and
    // 1234.5 is cut to 999.99, the most that six characters with two decimals hold. TER takes the
    // serial after the last atom. CONECT names a bead's neighbours, so the ends have one and the
    // middle bead has two.
    EXPECT_EQ(out.str(),
              "REMARK 250 COORDINATES IN LATTICE UNITS                                         \n"
              "ATOM      1  CA  MET A   1       0.000   0.000   0.000  1.00  0.25           C  \n"
              "ATOM      2  CA  MET A   2       2.000   0.000   0.000  1.00  0.00           C  \n"
              "ATOM      3  CA  MET A   3      -3.250 100.000   7.000  1.00999.99           C  \n"
              "TER       4      MET A   3\n"
              "CONECT    1    2\n"
              "CONECT    2    1    3\n"
              "CONECT    3    2\n"
              "END\n");
    // ATOM and REMARK records are padded with blanks to 80 characters; TER, CONECT and END are
    // not, so they are left out.
    for (const std::string& line : lines_of(out.str()))
        if (line.rfind("ATOM", 0) == 0 || line.rfind("REMARK", 0) == 0) {
            EXPECT_EQ(line.size(), 80u);
        }
}

// Where 8.3f would fill a coordinate column, fewer decimals keep a blank before it: every ATOM
// record splits on blanks into its fields.
TEST(PdbFile, CoordinateColumnsNeverTouch) {
    const Double_list chain =
        chain_of({{7390.8, 4848.0, 2547.0}, {-123.456, -999.999, 9999.999}, {999.9994, -99.9994, 1000}});
    std::ostringstream out;
    write_pdb(out, chain, Bead_annotations{bead_numbers(3), {0, 0, 0}, {}, ""});
    // A column is 8 wide, so a number may take 7 characters if a blank is to stay. 7390.800 takes
    // 8 and loses a decimal. -999.999 with two decimals becomes -1000.00, still 8, so it ends as
    // -1000.0; 9999.999 goes the same way to 10000.0. 999.9994 fits with all three decimals.
    const std::vector<std::string> expected = {
        "ATOM      1  CA  MET A   1     7390.80 4848.00 2547.00  1.00  0.00           C  ",
        "ATOM      2  CA  MET A   2     -123.46 -1000.0 10000.0  1.00  0.00           C  ",
        "ATOM      3  CA  MET A   3     999.999 -99.999 1000.00  1.00  0.00           C  ",
    };
    std::vector<std::string> atoms;
    for (const std::string& line : lines_of(out.str()))
        if (line.rfind("ATOM", 0) == 0) atoms.push_back(line);
    EXPECT_EQ(atoms, expected);
    for (const std::string& atom : atoms) {
        std::istringstream fields(atom);
        std::vector<std::string> words{std::istream_iterator<std::string>(fields), {}};
        // Record name, serial, atom, residue, chain, residue number, three coordinates, occupancy,
        // fit error and element make twelve words. Two columns that touch would give eleven.
        EXPECT_EQ(words.size(), 12u) << atom;
    }
}

// The region, bin size and program in REMARK 250; a masked bead has occupancy 0.
TEST(PdbFile, RemarksNameTheRegionAndMaskedBeadsHaveNoOccupancy) {
    std::ostringstream out;
    write_pdb(out, three_beads, Bead_annotations{bead_numbers(3), {0.254, NAN, 0.5}, three_bins, "1.2.3"});
    std::vector<std::string> lines = lines_of(out.str());
    // Seven remarks, three atoms, TER, three CONECT records and END. The check stops the test
    // before the slice of ten lines below could run past the end.
    ASSERT_EQ(lines.size(), 15u);
    // Takes off the padding so that the expected lines stay readable. A line of blanks alone would
    // become empty, as npos + 1 is 0.
    for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 10),
              (std::vector<std::string>{
                  "REMARK 250 PROGRAM: chromlat 1.2.3",
                  "REMARK 250 CHROMOSOME: chr2",
                  "REMARK 250 REGION: chr2:1000000-1130000",
                  "REMARK 250 BIN SIZE: 50000 BP",
                  "REMARK 250 BEAD K (RESIDUE K) IS BIN K OF THE REGION, K = 1 TO 3",
                  "REMARK 250 MASKED BEADS (NO USABLE CONTACTS): 1, OCCUPANCY 0.00",
                  "REMARK 250 COORDINATES IN LATTICE UNITS",
                  "ATOM      1  CA  MET A   1       0.000   0.000   0.000  1.00  0.25           C",
                  "ATOM      2  CA  MET A   2       2.000   0.000   0.000  0.00  0.00           C",
                  "ATOM      3  CA  MET A   3      -3.250 100.000   7.000  1.00  0.50           C",
              }));
}

// The residue number 5 differs from the serial 1, so the test also shows that the two are not
// mixed up.
TEST(PdbFile, OneBeadHasNoConect) {
    std::ostringstream out;
    write_pdb(out, chain_of({{1, 2, 3}}), Bead_annotations{{5}, {0.5}, {}, ""});
    EXPECT_EQ(out.str(),
              "REMARK 250 COORDINATES IN LATTICE UNITS                                         \n"
              "ATOM      1  CA  MET A   5       1.000   2.000   3.000  1.00  0.50           C  \n"
              "TER       2      MET A   5\n"
              "END\n");
}

// Covers the limits from both sides. The first case lies on them, with 9999.999, -999.999 and
// residue 9999, and the others lie just beyond. 9999.9996 is refused although it is below 10000,
// because three decimals round it to 10000.000, which is nine characters wide.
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
        // The fit errors are zeros, one for each bead, as they play no part in these limits.
        EXPECT_EQ(pdb_column_problem(
                      chain, Bead_annotations{c.residues, std::vector<double>(c.beads.size()), {}, ""}),
                  c.problem);
    }
    EXPECT_EQ(pdb_numbering_problem(bead_numbers(9999)), "");
    // One bead past 9999 is enough: its residue number needs a fifth digit.
    EXPECT_EQ(pdb_numbering_problem(bead_numbers(10000)),
              "bead 10000 has residue number 10000, beyond PDB's 4-digit residue numbers");
    // The serials go up to 99999 and TER needs one of them, which leaves 99998 for atoms. Such a
    // chain breaks the residue limit as well, but the serial limit is the one reported.
    EXPECT_EQ(pdb_numbering_problem(bead_numbers(99999)),
              "the chain has 99999 beads, more than the 99998 atoms of PDB's 5-digit serials");
}

TEST(PdbFile, TooManyBeadsRefusedBeforeTheAnnealingWithAPointerToCif) {
    Options options;
    // The defaults come first, since setting them later would overwrite the PDB path chosen below.
    set_default_options(options);
    options.pdb_output = "model.pdb";
    // The check needs the number of beads and no coordinates, which is why it can run before the
    // annealing. A refusal ends the process, hence the child.
    child_outcome child = run_in_child([&] { check_pdb_numbering(options, plan_run(options), 10000); });
    EXPECT_EQ(child.exit_status, 1);
    EXPECT_EQ(
        child.out,
        "File :< model.pdb >cannot be written as PDB: bead 10000 has residue number 10000, beyond PDB's "
        "4-digit residue numbers; write the structure with -cif instead\n");
    // With no PDB asked for, the same 10000 beads pass.
    options.pdb_output = "none";
    EXPECT_EQ(run_in_child([&] { check_pdb_numbering(options, plan_run(options), 10000); }).exit_status, 0);
}

TEST(CifFile, AtomSitesAndBonds) {
    std::ostringstream out;
    write_cif(out, chain_of({{0, 0, 0}, {1.25, 0.1, -2}}), Bead_annotations{{1, 2}, {0.5, NAN}, {}, ""});
    // Eighteen column names in the order of the eighteen values of an ATOM row; a name added or
    // moved here needs the same change in the rows.
    const std::string atom_site =
        "loop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
        "_atom_site.label_alt_id\n_atom_site.label_comp_id\n_atom_site.label_asym_id\n"
        "_atom_site.label_entity_id\n_atom_site.label_seq_id\n_atom_site.pdbx_PDB_ins_code\n"
        "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n_atom_site.occupancy\n"
        "_atom_site.B_iso_or_equiv\n_atom_site.auth_seq_id\n_atom_site.auth_asym_id\n"
        "_atom_site.pdbx_PDB_model_num\n";
    // Fourteen names: the id and type of the bond, then six that place each of its two ends.
    const std::string struct_conn =
        "loop_\n_struct_conn.id\n_struct_conn.conn_type_id\n_struct_conn.ptnr1_label_asym_id\n"
        "_struct_conn.ptnr1_label_comp_id\n_struct_conn.ptnr1_label_seq_id\n_struct_conn.ptnr1_label_atom_"
        "id\n"
        "_struct_conn.ptnr1_auth_asym_id\n_struct_conn.ptnr1_auth_seq_id\n_struct_conn.ptnr2_label_asym_id\n"
        "_struct_conn.ptnr2_label_comp_id\n_struct_conn.ptnr2_label_seq_id\n_struct_conn.ptnr2_label_atom_"
        "id\n"
        "_struct_conn.ptnr2_auth_asym_id\n_struct_conn.ptnr2_auth_seq_id\n";
    // Numbers are written without padding, as short as they go, and the undefined fit error
    // becomes 0. Bond k joins beads k and k + 1, so two beads have one bond. Without bins or a
    // version the file has no software block and no categories for the genome.
    EXPECT_EQ(out.str(), "data_chromlat\n#\n_entry.id chromlat\n#\n_entity.id 1\n_entity.type polymer\n#\n" +
                             atom_site +
                             "ATOM 1 C CA . MET A 1 1 ? 0 0 0 1 0.5 1 A 1\n"
                             "ATOM 2 C CA . MET A 1 2 ? 1.25 0.1 -2 1 0 2 A 1\n#\n" +
                             struct_conn + "covale1 covale A MET 1 CA A 1 A MET 2 CA A 2\n#\n");
}

// The program, the region and every bead's bin in categories of their own; a masked bead has
// occupancy 0.
TEST(CifFile, SoftwareRegionAndBinsOfTheBeads) {
    std::ostringstream out;
    write_cif(out, three_beads, Bead_annotations{bead_numbers(3), {0.5, NAN, 1}, three_bins, "1.2.3"});
    const std::string cif = out.str();
    const std::string header =
        "data_chromlat\n#\n_entry.id chromlat\n#\n_software.pdbx_ordinal 1\n_software.name chromlat\n"
        "_software.version 1.2.3\n_software.classification 'model building'\n#\n_entity.id 1\n"
        "_entity.type polymer\n_entity.pdbx_description 'chromosome region chr2:1000000-1130000 in bins of "
        "50000 bp'\n#\n";
    // Comparing the start of the file fixes the order of the blocks as well as their text. Values
    // with blanks in them, such as the description, stand in quotes.
    EXPECT_EQ(cif.substr(0, header.size()), header);
    // The line end in front ties the match to the start of a row. Bead 2 is masked and its fit
    // error undefined, which gives the two zeros after its coordinates.
    EXPECT_NE(cif.find("\nATOM 2 C CA . MET A 1 2 ? 2 0 0 0 0 2 A 1\n"), std::string::npos);
    EXPECT_NE(cif.find("\nATOM 3 C CA . MET A 1 3 ? -3.25 100 7.0004 1 1 3 A 1\n"), std::string::npos);
    const std::string genome =
        "_chromlat_model.entry_id chromlat\n_chromlat_model.chromosome chr2\n_chromlat_model.bin_size "
        "50000\n#\nloop_\n_chromlat_bead.id\n_chromlat_bead.chrom\n_chromlat_bead.start\n"
        "_chromlat_bead.end\n_chromlat_bead.bin_id\n_chromlat_bead.masked\n"
        "1 chr2 1000000 1050000 260 no\n2 chr2 1050000 1100000 261 yes\n3 chr2 1100000 1130000 262 no\n#\n";
    // Guards the subtraction below, which is unsigned and would wrap around for a file shorter
    // than the expected end.
    ASSERT_GE(cif.size(), genome.size());
    EXPECT_EQ(cif.substr(cif.size() - genome.size()), genome);
}

// Names that CIF cannot hold bare are quoted, and a bin without id is "."; masks without bins
// still give each bead its row.
TEST(CifFile, BeadRowsForAwkwardNamesAndMasksWithoutBins) {
    struct Case {
        Chain_genome genome;
        // A piece of the file that must appear, not the whole text; some genomes are listed twice
        // to look at two places.
        std::string rows;
    };
    // The names are awkward in different ways: a blank would split the value, a leading underscore
    // would read as a data name, and two bytes lie outside ASCII. In the last two cases there is a
    // mask but no bin, so name, start, end and id are all dots while the mask is still given.
    const std::vector<Case> cases = {
        {{{{"chr 2", 0, 10, Genome_bin::no_bin_id}}, {}, 0}, "\n1 'chr 2' 0 10 . no\n#\n"},
        {{{{"_x", 0, 10, 3}}, {true}, 0}, "\n1 '_x' 0 10 3 yes\n#\n"},
        {{{{"chr\xc3\x9c", 0, 10, 3}}, {false}, 0}, "_chromlat_model.chromosome 'chr\xc3\x9c'\n"},
        {{{{"chr\xc3\x9c", 0, 10, 3}}, {false}, 0}, "\n1 'chr\xc3\x9c' 0 10 3 no\n#\n"},
        {{{}, {true}, 0}, "_chromlat_model.chromosome .\n_chromlat_model.bin_size .\n"},
        {{{}, {true}, 0}, "\n1 . . . . yes\n#\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        write_cif(out, chain_of({{0, 0, 0}}), Bead_annotations{{1}, {NAN}, c.genome, ""});
        EXPECT_NE(out.str().find(c.rows), std::string::npos) << out.str();
    }
}

// The -table file: one line per bead, its bin or its place along the chain.
TEST(BeadTable, OneLinePerBeadWithBinCoordinatesMaskAndFitError) {
    const std::string header = "chrom\tstart\tend\tx\ty\tz\tmasked\tfit_error\n";
    std::ostringstream binned;
    // Unlike the PDB and CIF, the table keeps an undefined fit error visible as nan.
    write_bead_table(binned, three_beads,
                     Bead_annotations{bead_numbers(3), {0.254, NAN, 0.5}, three_bins, ""});
    EXPECT_EQ(binned.str(), header +
                                "chr2\t1000000\t1050000\t0\t0\t0\tno\t0.254\n"
                                "chr2\t1050000\t1100000\t2\t0\t0\tyes\tnan\n"
                                "chr2\t1100000\t1130000\t-3.25\t100\t7.0004\tno\t0.5\n");
    std::ostringstream plain;
    write_bead_table(plain, three_beads, three_annotations);
    // Without bins the place along the chain stands in, as intervals counted from 0: bead 1 is 0
    // to 1 and bead 3 is 2 to 3. The error 1234.5 appears in full, as the table has no column
    // width to keep to.
    EXPECT_EQ(plain.str(), header +
                               ".\t0\t1\t0\t0\t0\tno\t0.254\n"
                               ".\t1\t2\t2\t0\t0\tno\tnan\n"
                               ".\t2\t3\t-3.25\t100\t7.0004\tno\t1234.5\n");
}

// The numbers the files that write coordinates in full carry: those of the -o file, so that no
// table shows 106.99999999999999 beside the 107 of -o.
TEST(BeadTable, CoordinatesAreTheNumbersOfTheCoordinateFile) {
    struct Case {
        double value;
        Coordinate_style style;
        const char* text;
    };
    // The lattice style rounds to six significant digits, so 12.3456789 becomes 12.3457, and
    // 106.99999999999999 becomes 107. The larger numbers 1234567 and 1234567.25 keep the digits
    // that six would lose. The decimals style rounds to three places: 12.34567 becomes 12.346, and
    // -0.0004 becomes 0 without a minus sign.
    const Case cases[] = {
        {361, Coordinate_style::lattice, "361"},
        {106.99999999999999, Coordinate_style::lattice, "107"},
        {63.199999999999996, Coordinate_style::lattice, "63.2"},
        {-3.25, Coordinate_style::lattice, "-3.25"},
        {12.3456789, Coordinate_style::lattice, "12.3457"},
        {5.551115123125783e-17, Coordinate_style::lattice, "5.55112e-17"},
        {999999, Coordinate_style::lattice, "999999"},
        {1234567, Coordinate_style::lattice, "1234567"},  // kept whole where -o cuts it to 1.23457e+06
        {1234567.25, Coordinate_style::lattice, "1234567.25"},
        {7390.799999999999, Coordinate_style::decimals, "7390.8"},
        {361.01300000000003, Coordinate_style::decimals, "361.013"},
        {473.43600000000004, Coordinate_style::decimals, "473.436"},
        {2, Coordinate_style::decimals, "2"},
        {-0.0004, Coordinate_style::decimals, "0"},
        {12.34567, Coordinate_style::decimals, "12.346"},
    };
    for (const Case& c : cases) {
        // The rounding happens here, on the chain; the table writer then prints the numbers it
        // gets in full. Handing it the raw chain would bring back the long tails.
        const Double_list chain = written_chain(chain_of({{c.value, 0, 1}}), c.style);
        std::ostringstream table;
        write_bead_table(table, chain, Bead_annotations{bead_numbers(1), {NAN}, {}, ""});
        EXPECT_EQ(table.str(), "chrom\tstart\tend\tx\ty\tz\tmasked\tfit_error\n.\t0\t1\t" +
                                   std::string(c.text) + "\t0\t1\tno\tnan\n")
            << c.value;
        // point counts from 0, so this is the first bead. The stored number itself must be
        // rounded, not just its text.
        EXPECT_EQ(chain.point(0).x, written_value(c.value, c.style));
    }
}

// Every coordinate of -table and -cif reads back as the number -o holds for it: two stages on the
// lattice (its anchors between sites) and after the continuous finish (three decimals).
TEST(BeadTable, RunsWriteTheCoordinatesOfTheirOutputFile) {
    // One run with two matrices and one from contacts, since the two write their coordinates in
    // different styles.
    const std::vector<std::vector<std::string>> runs = {
        {"-res", "0.05", "-i2", source_path("examples/two_stage_coarse_matrix.txt"), "-i",
         source_path("examples/two_stage_fine_matrix.txt")},
        {"-contacts", source_path("examples/sample.mcool") + "::/resolutions/50000", "-chrom", "chr2"},
    };
    for (const std::vector<std::string>& base : runs) {
        // A new folder for each run, so that no file of the first can pass for one of the second.
        temp_dir folder;
        std::vector<std::string> args = base;
        for (const char* more : {"-seed", "1", "-o", "out.txt", "-table", "m.tsv", "-cif", "m.cif"})
            args.push_back(more);
        const child_outcome run = run_chromlat_binary(args, folder.path);
        ASSERT_EQ(run.exit_status, 0) << run.out;
        const std::vector<std::string> written = lines_of(read_file(folder.file("out.txt")));
        const std::vector<std::string> table = lines_of(read_file(folder.file("m.tsv")));
        // The table has a header line, so bead k of the output file is line k + 1 of the table.
        // The loop below indexes by this, so a mismatch has to stop the test.
        ASSERT_EQ(table.size(), written.size() + 1);
        std::vector<std::string> cif_fields;
        std::size_t between_sites = 0;
        for (const std::string& line : lines_of(read_file(folder.file("m.cif"))))
            if (line.rfind("ATOM ", 0) == 0) cif_fields.push_back(line);
        ASSERT_EQ(cif_fields.size(), written.size());
        for (std::size_t k = 0; k < written.size(); ++k) {
            std::istringstream file_fields(written[k]), table_fields(table[k + 1]), cif(cif_fields[k]);
            std::string field, skipped;
            if (base[0] == "-res") file_fields >> skipped;  // the two-stage index
            for (int column = 0; column < 3; ++column) table_fields >> skipped;
            // Ten values stand before the x coordinate in an ATOM row, from the record name to the
            // insertion code.
            for (int column = 0; column < 10; ++column) cif >> skipped;
            for (int axis = 0; axis < 3; ++axis) {
                std::string in_file, in_table, in_cif;
                file_fields >> in_file;
                table_fields >> in_table;
                cif >> in_cif;
                const double value = std::stod(in_file);
                // The number is parsed from the output file and printed again as the shortest text
                // that reads back the same, so the table must match it in text as well as in
                // value.
                EXPECT_EQ(in_table, round_trip_text(value)) << written[k] << " | " << table[k + 1];
                EXPECT_EQ(in_cif, in_table) << cif_fields[k];
                // Adds 1 for a coordinate that is not a whole number.
                between_sites += value != std::round(value);
            }
        }
        // Whole numbers look alike in most formats, so a run without fractions would pass and
        // prove little.
        EXPECT_GT(between_sites, 0u) << "no coordinate between lattice sites to show";
    }
}

TEST(RunReport, KeysInOrderAndUndefinedScoresAsNull) {
    // The fields are filled by position, so their order has to follow the type. The byte ff in the
    // file name is not valid UTF-8, which JSON requires; it has to come out as the replacement
    // character. The types of the parameters matter too: 1LL prints as 1, where a double would
    // print as 1.0.
    Run_record record{"1.2.3",
                      {"chromlat", "-i", "m\xff.txt"},
                      7,
                      {{"m\xff.txt", 3}},
                      {{"single", 3, 2, 600, 31, 0.25}},
                      {{"reading", 0.5}, {"cooling", 1.5}, {"writing", 0.25}},
                      500000,
                      1,
                      {{"res", 0.5}, {"stages", 1LL}, {"complete", false}, {"chrom", std::string("chr2")}},
                      {},
                      2};
    record.exact_kernel = "avx2";
    record.estimate_kernel = "avx512";
    std::ostringstream out;
    // The first entry has no local scores and its report has no such key. The second gives them
    // for the whole stage, the measured and the filled pairs; the last is NaN, and there the key
    // stays with null. Its filled part is left empty and must show 0 pairs and null scores.
    write_report(
        out, record,
        {{"single",
          Fit_scores{
              1.0, 0.5, 0.125, 0.25, 1.0, 3, 3, {2, 2, 1.0, 0.75, 0.0, 0.5}, {1, 1, NAN, NAN, 0.25, 0.25}},
          {}},
         {"fine", Fit_scores{NAN, NAN, 0.0, 0.0, NAN, 1, 1, {1, 1, NAN, NAN, 0.0, 0.0}, {}}, 0.75, 0.5,
          NAN}});
    // The raw text is broken in two places because a raw string takes no escapes, and the
    // replacement character is spelled as the bytes ef bf bd. JSON has no NaN, so undefined scores
    // are null, as are the chromosome, region and bin counts of a record without bins.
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
  "chromosome": null,
  "region": null,
  "bin_size": 500000,
  "parameters": {
    "res": 0.5,
    "stages": 1,
    "complete": false,
    "chrom": "chr2"
  },
  "counts": {
    "beads": 3,
    "bins": null,
    "masked_bins": null,
    "measured_pairs": 2
  },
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
      "name": "single",
      "beads": 3,
      "temperature_levels": 2,
      "steps": 600,
      "accepted_moves": 31,
      "last_step_cost": 0.25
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
  "last_step_cost": 0.25,
  "fit_scores": {
    "single": {
      "restrained_pairs": 3,
      "spearman": 1.0,
      "pearson": 0.5,
      "median_relative_error": 0.125,
      "p90_relative_error": 0.25,
      "bond_range_fraction": 1.0,
      "measured": {
        "pairs": 2,
        "spearman": 1.0,
        "pearson": 0.75,
        "median_relative_error": 0.0,
        "p90_relative_error": 0.5
      },
      "filled": {
        "pairs": 1,
        "spearman": null,
        "pearson": null,
        "median_relative_error": 0.25,
        "p90_relative_error": 0.25
      }
    },
    "fine": {
      "restrained_pairs": 1,
      "spearman": null,
      "pearson": null,
      "median_relative_error": 0.0,
      "p90_relative_error": 0.0,
      "bond_range_fraction": null,
      "local_spearman": 0.75,
      "measured": {
        "pairs": 1,
        "spearman": null,
        "pearson": null,
        "median_relative_error": 0.0,
        "p90_relative_error": 0.0,
        "local_spearman": 0.5
      },
      "filled": {
        "pairs": 0,
        "spearman": null,
        "pearson": null,
        "median_relative_error": null,
        "p90_relative_error": null,
        "local_spearman": null
      }
    }
  }
}
)");
}

// With bins: the chromosome, the region, the bin size and the counts of bins and masked bins.
TEST(RunReport, GenomeOfTheFinalChainAndItsCounts) {
    Run_record record;
    record.stages = {{"single", 3, 1, 1, 1, 0.5}};
    // The record's own bin size is not set here, so the 50000 in the report has to come from the
    // bins.
    record.genome = three_bins;
    record.measured_pairs = 1;
    std::ostringstream out;
    write_report(out, record, {});
    const std::string report = out.str();
    // Each part spans several lines, so the order of the keys and the indentation are checked with
    // the values.
    for (const char* part :
         {"\"chromosome\": \"chr2\",\n  \"region\": \"chr2:1000000-1130000\",\n  \"bin_size\": 50000,\n",
          "\"counts\": {\n    \"beads\": 3,\n    \"bins\": 3,\n    \"masked_bins\": 1,\n    "
          "\"measured_pairs\": 1\n  },"})
        EXPECT_NE(report.find(part), std::string::npos) << part << report;
}

// ---- through the program -----------------------------------------------------------------

namespace {

// A folder holding a matrix of six beads, in which the program is run, so the tests can use bare
// file names. The matrix comes from a real walk on the lattice, so some chain fits all its
// distances.
struct Run_folder {
    temp_dir folder;
    Run_folder() { write_matrix_file(folder.file("m6.txt"), lattice_walk::make(6, 3).distances()); }
    std::string path(const std::string& name) const { return folder.file(name); }
    child_outcome run(const std::vector<std::string>& args) const {
        return run_chromlat_binary(args, folder.path, 60);
    }
};

}  // namespace

// Both runs have the same seed. An extra output that drew a random number or printed a line would
// show as a difference in the coordinates or the transcript.
TEST(StructureOutputs, LeaveTheTranscriptAndTheCoordinatesAsTheyWere) {
    Run_folder f;
    child_outcome plain = f.run({"-i", "m6.txt", "-o", "plain.txt", "-seed", "5"});
    child_outcome full = f.run({"-i", "m6.txt", "-o", "full.txt", "-seed", "5", "-pdb", "m.pdb", "-cif",
                                "m.cif", "-report", "r.json", "-png", "m.png", "-table", "m.tsv"});
    EXPECT_EQ(full.exit_status, 0) << full.out;
    // The transcripts must be equal although the two -o names differ.
    EXPECT_EQ(full.out, plain.out);
    EXPECT_EQ(read_file(f.path("full.txt")), read_file(f.path("plain.txt")));
    for (const char* name : {"m.pdb", "m.cif", "r.json", "m.png", "m.tsv"})
        EXPECT_TRUE(file_exists(f.path(name))) << name;
}

TEST(StructureOutputs, PathsRefusedBeforeAnyWork) {
    Run_folder f;
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    std::vector<Case> cases;
    // All five options go through the same check of the directory.
    for (const char* option : {"-pdb", "-cif", "-report", "-png", "-table"}) {
        cases.push_back(
            {{option, "nowhere/x"}, "File :< nowhere/x >cannot be written: its directory does not exist\n"});
    }
    cases.push_back(
        {{"-pdb", "out.txt"}, "File :< out.txt >cannot be written: -o and -pdb name the same file\n"});
    // The options are given as -png, then -report, but the message names -report first: its order
    // does not follow the command line.
    cases.push_back({{"-png", "m.png", "-report", "m.png"},
                     "File :< m.png >cannot be written: -report and -png name the same file\n"});
    cases.push_back({{"-cif", "m6.txt"}, "File :< m6.txt >cannot be written: it is the -i input file\n"});
    cases.push_back(
        {{"-table", "out.txt"}, "File :< out.txt >cannot be written: -o and -table name the same file\n"});
    for (const Case& c : cases) {
        // The run is complete without the arguments of the case, so the refusal can be put down to
        // them.
        std::vector<std::string> args{"-i", "m6.txt", "-o", "out.txt"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        child_outcome run = f.run(args);
        EXPECT_EQ(run.exit_status, 1) << c.out;
        EXPECT_EQ(run.out, c.out);
        // The coordinate file must not exist either, which shows that the program stopped before
        // writing its main result.
        EXPECT_FALSE(file_exists(f.path("out.txt"))) << c.out;
    }
}

// Coordinates are known only at the end: the PDB is refused then, and the other files written.
TEST(StructureOutputs, CoordinatesBeyondPdbRefuseOnlyThePdb) {
    temp_dir folder;
    Simulation simulation = make_test_simulation({.bead_count = 2, .targets = {{0, 2}, {2, 0}}});
    // Two beads pass the numbering check made at the start; it is the coordinate 10000 that breaks
    // the PDB column. They are 2 apart, as their target asks, so the fit error is 0.
    simulation.chain.append_node(9998, 0, 0);
    simulation.chain.append_node(10000, 0, 0);
    Options options;
    set_default_options(options);
    options.pdb_output = folder.file("m.pdb");
    options.cif_output = folder.file("m.cif");
    Phase_clock clock;
    const Run_plan plan = plan_run(options);
    // The scores are worked out before writing and handed over, as the writers take the fit errors
    // from them.
    const std::vector<Stage_fit> fits = score_stages(plan, simulation, nullptr);
    bool written = true;
    const std::string out = capture_stdout([&] {
        written = write_structure_outputs(options, plan, simulation, fits, nullptr, clock, std::cout);
    });
    // A refused file makes the whole call report failure, even though the CIF was written.
    EXPECT_FALSE(written);
    EXPECT_EQ(out, "File :< " + options.pdb_output +
                       " >cannot be written as PDB: bead 2 has coordinate 10000, beyond PDB's 8.3f columns "
                       "(-999.999 to 9999.999); write the structure with -cif instead\n");
    // The refusal must come before the file is opened, so that no partial PDB is left.
    EXPECT_FALSE(file_exists(options.pdb_output));
    EXPECT_NE(read_file(options.cif_output).find("ATOM 2 C CA . MET A 1 2 ? 10000 0 0 1 0 2 A 1\n"),
              std::string::npos);
}

// A chromosome name with a tab or a line end stays in its field and on its line.
TEST(BeadTable, ChromosomeNamesWithControlBytesAreEscaped) {
    const Chain_genome odd{{{"c\th", 0, 10, 0}, {"c\th", 10, 20, 1}}, {}, 0};
    std::ostringstream table;
    write_bead_table(table, chain_of({{0, 0, 0}, {2, 0, 0}}), Bead_annotations{{1, 2}, {NAN, NAN}, odd, ""});
    // The tab in the name appears as a backslash and a t. A bare tab would add a column and shift
    // the ones after it.
    EXPECT_NE(table.str().find("\nc\\th\t0\t10\t0\t0\t0\tno\tnan\n"), std::string::npos) << table.str();
    std::ostringstream pdb;
    write_pdb(pdb, chain_of({{0, 0, 0}, {2, 0, 0}}),
              Bead_annotations{
                  {1, 2}, {NAN, NAN}, Chain_genome{{{"c\n", 0, 10, 0}, {"c\n", 10, 20, 1}}, {}, 0}, ""});
    // A bare line end would break the record in two; escaped, the name is followed by the blanks
    // that pad the line.
    EXPECT_NE(pdb.str().find("REMARK 250 CHROMOSOME: c\\n "), std::string::npos) << pdb.str();
}

TEST(ChainGenome, RegionBinSizeAndMasks) {
    // Runs from the start of the first bin to the end of the last.
    EXPECT_EQ(region_of(three_bins), "chr2:1000000-1130000");
    EXPECT_EQ(chromosome_of(three_bins), "chr2");
    EXPECT_EQ(bin_size_of(three_bins), 50000);  // the last bin of a chromosome may be shorter
    // Index 9 lies past the three masks and counts as not masked, so a caller may ask about a bead
    // without an entry.
    EXPECT_EQ(
        std::vector<bool>({is_masked(three_bins, 0), is_masked(three_bins, 1), is_masked(three_bins, 9)}),
        std::vector<bool>({false, true, false}));
    // Without bins the answers are an empty region, size 0 and no mask, so callers need no check
    // of their own.
    const Chain_genome none;
    EXPECT_EQ(region_of(none), "");
    EXPECT_EQ(bin_size_of(none), 0);
    EXPECT_FALSE(is_masked(none, 0));
}

// Widths that no reader would pass neither overflow nor give a size below 0.
TEST(ChainGenome, BinSizeOfBinsNoReaderWouldPass) {
    // A bin from -2^62 to 2^62 is 2^63 wide, one more than the largest signed 64-bit number. Plain
    // subtraction would overflow, which is undefined, so the size is held at INT64_MAX. In the
    // last case the second bin ends before it starts, a width of -1, and the answer is 0.
    constexpr std::int64_t far = std::int64_t{1} << 62;
    EXPECT_EQ(bin_size_of({{{"c", 0, 0}, {"c", 5, 5}}, {}, 0}), 0);
    EXPECT_EQ(bin_size_of({{{"c", -far, far}, {"c", far, far + 10}}, {}, 0}), INT64_MAX);
    EXPECT_EQ(bin_size_of({{{"c", INT64_MAX, INT64_MAX}, {"c", 3, 2}}, {}, 0}), 0);
}

// With contact input the residues are the beads, as everywhere, and the files name their bins.
TEST(StructureOutputs, ContactInputNumbersResiduesByBeadAndTimesTheCompletion) {
    temp_dir folder;
    // The region is 2,000,000 bases long in bins of 50,000, which gives the 40 beads counted
    // below.
    const child_outcome run = run_chromlat_binary({"-contacts", source_path("examples/sample.cool"),
                                                   "-chrom",    "chr2:1000000-3000000",
                                                   "-stages",   "2",
                                                   "-res",      "0.05",
                                                   "-o",        "fine.txt",
                                                   "-seed",     "1",
                                                   "-pdb",      "m.pdb",
                                                   "-cif",      "m.cif",
                                                   "-report",   "r.json",
                                                   "-table",    "m.tsv"},
                                                  folder.path);
    ASSERT_EQ(run.exit_status, 0) << run.out;
    std::vector<std::string> atoms;
    for (const std::string& line : lines_of(read_file(folder.file("m.pdb"))))
        if (line.rfind("ATOM", 0) == 0) atoms.push_back(line);
    ASSERT_EQ(atoms.size(), 40u);
    // The first 26 characters end with the residue number. It runs from 1 to 40, although the bins
    // of these beads have the ids 260 to 299.
    EXPECT_EQ(atoms.front().substr(0, 26), "ATOM      1  CA  MET A   1");
    EXPECT_EQ(atoms.back().substr(0, 26), "ATOM     40  CA  MET A  40");
    const std::string pdb = read_file(folder.file("m.pdb"));
    // The blank after the number belongs to the match; without it a longer number would pass too.
    EXPECT_NE(pdb.find("REMARK 250 REGION: chr2:1000000-3000000 "), std::string::npos);
    EXPECT_NE(pdb.find("REMARK 250 BIN SIZE: 50000 BP "), std::string::npos);
    const std::string cif = read_file(folder.file("m.cif"));
    EXPECT_NE(cif.find("\nATOM 40 C CA . MET A 1 40 ? "), std::string::npos);
    // The last of 39 bonds, between beads 39 and 40.
    EXPECT_NE(cif.find("covale39 covale A MET 39 CA A 39 A MET 40 CA A 40\n"), std::string::npos);
    EXPECT_NE(cif.find("\n1 chr2 1000000 1050000 260 no\n"), std::string::npos);
    EXPECT_NE(cif.find("\n40 chr2 2950000 3000000 299 no\n#\n"), std::string::npos);
    const std::vector<std::string> table = lines_of(read_file(folder.file("m.tsv")));
    // The header and 40 beads. The rows are read by index next, so the size is checked first.
    ASSERT_EQ(table.size(), 41u);
    EXPECT_EQ(table[1].rfind("chr2\t1000000\t1050000\t", 0), 0u) << table[1];
    EXPECT_EQ(table[40].rfind("chr2\t2950000\t3000000\t", 0), 0u) << table[40];
    // The completion of the targets is timed apart from the reading, and every phase in run order.
    const std::string report = read_file(folder.file("r.json"));
    // Each search starts where the last phase was found, so the phases must come in this order. If
    // one is missing the position becomes npos, and the later searches fail with it.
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
    // The expected names are asked of the library in this process rather than written down, since
    // the choice depends on the processor. This works because the program runs on the same
    // machine.
    EXPECT_NE(read_file(folder.file("r.json"))
                  .find(std::string("\"kernels\": {\n    \"exact\": \"") + selected_cost_kernels().name +
                        "\",\n    \"estimate\": \"" + selected_cost_change_kernels().name + "\"\n  },"),
              std::string::npos);
}
