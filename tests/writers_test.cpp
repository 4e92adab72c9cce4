/*
 * Pins the exact text of three outputs: the coarse coordinate file with its fallback to the
 * screen, the PDB records and the fine chain file. The coarse and PDB tests build a Simulation
 * from a bead list and call its print methods, while the fine chain tests pass a Double_list
 * straight to write_fine_chain. Coarse and PDB coordinates are padded to eight characters; fine
 * chain coordinates are separated by single blanks. Numbers carry six significant digits
 * throughout.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chromlat/model/simulation.h"
#include "chromlat/output/fine_chain_writer.h"
#include "support/capture.h"
#include "support/test_simulation.h"

namespace {

struct bead {
    double x, y, z;
};

// Sets bead_count to the number of beads appended, so the count and the chain agree. Tests that
// need them to differ change bead_count afterwards.
Simulation simulation_with(const std::vector<bead>& beads) {
    int n = static_cast<int>(beads.size());
    Simulation sim = make_test_simulation({.bead_count = n, .move_bond_limit = 3.2, .expansion_index = 0.18});
    for (const bead& b : beads) sim.chain.append_node(b.x, b.y, b.z);
    return sim;
}

Double_list chain_of(const std::vector<bead>& beads) {
    Double_list list;
    for (const bead& b : beads) list.append_node(b.x, b.y, b.z);
    return list;
}

// Has no line break at its end, so whatever is printed next continues on the same line.
const std::string fallback_message = "Unable to open the output file! Print the coordinates onto screen!";
// Thirty characters long; three fields of eight bring a record to 54, or 55 with the line break.
const std::string pdb_prefix = "ATOM          CA MET A        ";

}  // namespace

TEST(CoarseFile, WritesThreeEightCharacterFieldsPerBead) {
    const temp_dir scratch;
    std::string path = scratch.path + "/coords.txt";
    Simulation sim = simulation_with({{12, 3, 45}, {0, 0, 0}, {-3, 100, 7}});
    EXPECT_TRUE(sim.print_list_to_file(path.c_str()));
    EXPECT_EQ(read_file(path),
              "      12       3      45\n"
              "       0       0       0\n"
              "      -3     100       7\n");
}

TEST(CoarseFile, LineOfTheExampleBeadIsTwentyFourCharacters) {
    const temp_dir scratch;
    std::string path = scratch.path + "/coords.txt";
    Simulation sim = simulation_with({{12, 3, 45}});
    ASSERT_TRUE(sim.print_list_to_file(path.c_str()));
    std::string text = read_file(path);
    EXPECT_EQ(text.size(), 25u);
    // Built from counted blanks so the widths can be checked: 6 + 2, 7 + 1 and 6 + 2 make three
    // fields of eight, and the line break is the 25th character.
    EXPECT_EQ(text, std::string(6, ' ') + "12" + std::string(7, ' ') + "3" + std::string(6, ' ') + "45\n");
}

TEST(CoarseFile, NumberNotationAndFieldOverflow) {
    struct Case {
        bead b;
        std::string line;
    };
    // Six significant digits turn 1.7999999999999998 into 1.8 and 123456.7 into 123457. Scientific
    // notation starts at 1e6 and below 1e-4, so 999999 and -0.0001 stay plain. Eight is a minimum
    // width: -1.23457e+06 takes twelve characters, is not cut, and runs into the next field
    // without a blank.
    const std::vector<Case> cases = {
        {{1.7999999999999998, 0.5, 2.25}, "     1.8     0.5    2.25\n"},
        {{-1e6, 999999, 123456.7}, "  -1e+06  999999  123457\n"},
        {{-1234567, -1234567, 1}, "-1.23457e+06-1.23457e+06       1\n"},
        {{0.000123456789, 2e-5, -0.0001}, "0.000123457   2e-05 -0.0001\n"},
        {{1e21, 3.14159265, 100}, "   1e+21 3.14159     100\n"},
    };
    for (const Case& c : cases) {
        const temp_dir scratch;
        std::string path = scratch.path + "/coords.txt";
        Simulation sim = simulation_with({c.b});
        ASSERT_TRUE(sim.print_list_to_file(path.c_str()));
        EXPECT_EQ(read_file(path), c.line);
    }
}

TEST(CoarseFile, NoBeadsGivesAnEmptyFile) {
    const temp_dir scratch;
    std::string path = scratch.path + "/coords.txt";
    Simulation sim = simulation_with({});
    EXPECT_TRUE(sim.print_list_to_file(path.c_str()));
    // Checked apart from the content, since an empty chain must still create the file.
    EXPECT_TRUE(file_exists(path));
    EXPECT_EQ(read_file(path), "");
}

TEST(CoarseFile, ExistingFileIsReplaced) {
    const temp_dir scratch;
    std::string path = scratch.path + "/coords.txt";
    // Longer than the new content, so text left over from an overwrite without truncation would
    // show up in the comparison.
    write_file(path, "an older and much longer content\nthat spans\nthree lines\n");
    Simulation sim = simulation_with({{1, 2, 3}});
    EXPECT_TRUE(sim.print_list_to_file(path.c_str()));
    EXPECT_EQ(read_file(path), "       1       2       3\n");
}

TEST(CoarseFile, WritesOnlyBeadCountBeads) {
    const temp_dir scratch;
    std::string path = scratch.path + "/coords.txt";
    Simulation sim = simulation_with({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    // The chain still holds three beads; the writer must stop at bead_count, not at the end of the
    // chain.
    sim.bead_count = 2;
    ASSERT_TRUE(sim.print_list_to_file(path.c_str()));
    EXPECT_EQ(read_file(path), "       1       2       3\n       4       5       6\n");
}

TEST(CoarseFile, BeadCountBeyondTheChainEndsWithTheChainMessage) {
    const temp_dir scratch;
    std::string path = scratch.path + "/coords.txt";
    // Asking for a second bead in a chain of one ends the process with status 1, so the call runs
    // in a child to keep the test program alive. The message arrives on the child's standard
    // output.
    child_outcome outcome = run_in_child([&] {
        Simulation sim = simulation_with({{1, 2, 3}});
        sim.bead_count = 2;
        sim.print_list_to_file(path.c_str());
    });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.out, "This is beyond the number of node in the list! Cannot get value!\n");
}

TEST(CoarseFallback, MessageAndFieldsFormOneLine) {
    const temp_dir scratch;
    // The directory "missing" is never created, so opening the file fails and the fallback is
    // taken.
    std::string path = scratch.path + "/missing/coords.txt";
    Simulation sim = simulation_with({{12, 3, 45}, {1.7999999999999998, -1e6, 0}});
    // Starts as true so that the expected false must come from the call.
    bool written = true;
    std::string out = capture_stdout([&] { written = sim.print_list_to_file(path.c_str()); });
    EXPECT_FALSE(written);
    // On the screen the fields of both beads follow the message with no line breaks, unlike the
    // file, which has one line per bead.
    EXPECT_EQ(out, fallback_message + "      12       3      45     1.8  -1e+06       0");
    EXPECT_FALSE(file_exists(path));
}

TEST(CoarseFallback, NoBeadsWritesOnlyTheMessage) {
    const temp_dir scratch;
    std::string path = scratch.path + "/missing/coords.txt";
    Simulation sim = simulation_with({});
    bool written = true;
    std::string out = capture_stdout([&] { written = sim.print_list_to_file(path.c_str()); });
    EXPECT_FALSE(written);
    EXPECT_EQ(out, fallback_message);
}

TEST(PdbRecords, OneFiftyFourCharacterRecordPerBead) {
    Simulation sim = simulation_with({{12, 3, 45}, {1.7999999999999998, -0.5, 1000}});
    std::string out = capture_stdout([&] { sim.print_pdb_format(); });
    std::string first = pdb_prefix + "      12       3      45\n";
    EXPECT_EQ(first.size(), 55u);
    EXPECT_EQ(out, first + pdb_prefix + "     1.8    -0.5    1000\n");
}

TEST(PdbRecords, WideCoordinatesPushTheLine) {
    // A twelve-character number pushes the later fields four columns to the right instead of being
    // shortened.
    Simulation sim = simulation_with({{-1234567, 0, 2}});
    std::string out = capture_stdout([&] { sim.print_pdb_format(); });
    EXPECT_EQ(out, pdb_prefix + "-1.23457e+06       0       2\n");
}

TEST(PdbRecords, NoBeadsWritesNothing) {
    Simulation sim = simulation_with({});
    EXPECT_EQ(capture_stdout([&] { sim.print_pdb_format(); }), "");
}

TEST(FineChainFile, IndexEightBlanksAndCoordinates) {
    // These values show that the coordinates have no fixed width: 0 takes one character and
    // 1.23457e+06 takes eleven, each followed by one blank or the line break.
    Double_list fine = chain_of({{0, 0, 0}, {1.7999999999999998, 0.25, -3}, {1234567, 2e-5, 10}});
    std::ostringstream out;
    write_fine_chain(out, fine);
    EXPECT_EQ(out.str(),
              "0        0 0 0\n"
              "1        1.8 0.25 -3\n"
              "2        1.23457e+06 2e-05 10\n");
}

TEST(FineChainFile, ThirteenthBeadIsIndexedTwelve) {
    // Twelve filler beads take the indices 0 to 11, which makes the next one the first bead after
    // them, with index 12. The eight blanks follow the index whatever its length, so a two-digit
    // index shifts the coordinates by one column.
    std::vector<bead> beads(12, bead{1, 1, 1});
    beads.push_back({21.6, -3.6, 0});
    std::ostringstream out;
    write_fine_chain(out, chain_of(beads));
    std::string text = out.str();
    std::string last = "12        21.6 -3.6 0\n";
    // Stops the test on short output; otherwise the subtraction below would wrap around and substr
    // would throw.
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
    EXPECT_EQ(text.substr(0, 15), "0        1 1 1\n");
}

TEST(FineChainFile, EveryLineReachesTheFileBeforeClose) {
    const temp_dir scratch;
    std::string path = scratch.path + "/fine.txt";
    write_file(path, "old content that must disappear\n");
    std::ofstream file(path, std::ios::out | std::ios::trunc);
    write_fine_chain(file, chain_of({{1, 2, 3}, {4, 5, 6}}));
    // The stream is still open here, so the text can be read back only if write_fine_chain has
    // flushed it. A buffer held until close would leave the file empty at this point.
    EXPECT_EQ(read_file(path), "0        1 2 3\n1        4 5 6\n");
}

TEST(FineChainFile, EmptyChainWritesNothing) {
    std::ostringstream out;
    write_fine_chain(out, Double_list());
    EXPECT_EQ(out.str(), "");
}
