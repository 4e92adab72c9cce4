/*
 * Runs the chromlat binary as a child process on input it must refuse and compares its whole
 * output, its exit status and the files left behind. A table of cases, built from small matrix
 * generators, feeds one parameterised test, which writes the case's files, replaces path
 * placeholders in both arguments and expected text, then starts the program. The folder must be
 * complete before the child starts, and the files are read back only after it has ended. Two
 * further tests cover an input without read permission and odd but valid matrix layouts, which
 * must succeed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/capture.h"

// Every kind of bad input a pipeline may hand the program: each must end with a message that says
// what is wrong, exit status 1, no crash or hang, and an existing output file left as it was.
namespace {

// Stands in out.txt before the run and is compared byte for byte afterwards, so a truncated,
// appended or replaced output shows up even when the message and exit status are right.
const std::string precious = "an earlier result that must survive\n";

// An aggregate filled by position, so the order of the fields is part of the table's format. Rows
// may stop after expected; a row that needs a later field must spell out those before it, as in
// false, "", true to reach in_on_stdin.
struct bad_case {
    // Becomes the last part of the GoogleTest name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    // An empty string with no_file false still creates a file of zero bytes, which is how
    // empty_file differs from missing_file.
    std::string content;            // written to in.txt unless empty and no_file is set
    // The first three are recognised only as a whole argument, while DIR is replaced anywhere
    // inside one, as in DIR/no/such/dir/out.txt.
    std::vector<std::string> args;  // "IN", "IN2", "OUT" and "DIR" are replaced by the case's paths
    std::string expected;           // all the run prints, "DIR" standing for the case's folder
    // Also turns off the check that in.txt is unchanged after the run.
    bool no_file = false;           // in.txt is not created
    // In the two-stage rows this is mostly the fine matrix beside a coarse one in in.txt. Sizes
    // matter there: 3 coarse beads need at least 10 x 3 - 18 = 12 fine ones, so square_text(3)
    // with square_text(12) just fits and leaves another value as the only fault.
    std::string content2 = "";      // written to in2.txt when not empty
    // Lets a case reach in.txt under a second name, /dev/stdin or /proc/self/fd/0, to show that an
    // output is matched with an input by the file it leads to and not by its spelling.
    bool in_on_stdin = false;       // in.txt is the run's standard input
};

// Rows of equal length, so the ragged-row message does not apply; with 3 rows the matrix is 3 x 6
// and only its shape is wrong. A call with 6 rows would make it square and defeat the case.
std::string six_columns_of(int rows) {
    std::string text;
    for (int r = 0; r < rows; ++r) text += "0 1 2 3 4 5\n";
    return text;
}

// Entry [i][j] is 2 x |i - j|, so n = 3 gives the rows 0 2 4, 2 0 2 and 4 2 0. The matrix is
// symmetric with a zero diagonal and acceptable as input, so a refusal of a case using it comes
// from its options, paths or sizes.
std::string square_text(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            text += std::to_string(i > j ? 2 * (i - j) : 2 * (j - i)) + (j + 1 < n ? " " : "");
        text += "\n";
    }
    return text;
}

std::string binary_text() {
    std::string text;
    for (int k = 0; k < 512; ++k) text += static_cast<char>((k * 37 + 11) % 256);
    return text;
}

// An n x n text matrix whose entry [i][j] is value(i, j), with zeros on the diagonal.
template <class Value>
std::string matrix_text(int n, Value value) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // A new stream per number keeps the default format of six significant digits, so 1e200
            // is written as 1e+200 and 2.0 as 2.
            std::ostringstream number;
            // On the diagonal value is not called, so a case's function need not treat i == j: the
            // one returning -1 everywhere still gives a zero diagonal.
            number << (i == j ? 0.0 : value(i, j));
            // The line feed takes the place of the blank after the last column, so rows carry no
            // trailing blank.
            text += number.str() + (j + 1 < n ? " " : "\n");
        }
    }
    return text;
}

// Where possible a row is valid in all but the point it tests, because the whole output is
// compared. Other rows hold several faults on purpose and pin down which is reported first:
// no_input_comes_first also has a bad -res and -seed, and several output-path rows name an input
// that does not exist. Some numbers sit right at a limit: -rsweeps 4294967297 is 2^32 + 1, which
// would become 1 if cut to 32 bits, and 12 coarse beads need 102 fine ones where the last row
// gives 101.
std::vector<bad_case> cases() {
    // The plain call for rows whose fault lies in the contents of in.txt.
    const std::vector<std::string> single{"-i", "IN", "-o", "OUT"};
    // One line of 5000 numbers with a trailing blank. It has a single row too, yet the expected
    // message is the one about unequal rows and columns, not the one that single_number gets for
    // its 1 x 1 matrix.
    std::string wide;
    for (int k = 0; k < 5000; ++k) wide += std::to_string(k) + " ";
    wide += "\n";
    // Expected alike when -i is absent, when there are no arguments at all and when the input is
    // literally called none.
    const std::string no_input = "you should insert a target distances file\n";
    // Expected for a -res of 0.1 or 0.2 without -i2, and also when -i2 is given the name int2.
    const std::string no_low = "you should insert a low-resolution target distances file\n";
    // Ends in a line feed because the commas row appends a second line naming the text that could
    // not be read.
    const std::string not_square = "The number of rows and columns is different...\n";
    // Stops just before the offending value, which the rows add with its line feed.
    const std::string exclude_needs = "The -exclude value must be a distance from 0 to 2 lattice units, not ";
    // Takes the value as the program prints it, which can differ from what was typed. The argument
    // 1e-320 is below the normal range of a double; the nearest representable value prints with
    // six digits as 9.99989e-321, so that is what its row passes.
    const auto res_needs = [](const char* shown) {
        // One operand has to be a std::string here, since two character pointers cannot be joined
        // with +.
        return std::string("The -res value must be a finite bin size of at least 1e-06 Mb (1 bp), not ") +
               shown + ": give the target resolution in Mb, for example -res 0.5\n";
    };
    // Three neighbouring pairs with value 5 and the end pair 0 3 with value 1, acceptable to
    // -contacts, so these rows fail on their options or output path instead.
    const std::string pairs = "0 1 5\n1 2 5\n2 3 5\n0 3 1\n";
    // The rows add the value in double quotes, so an empty seed remains visible as "". The row
    // with 4294967296 is one above the largest value allowed.
    const std::string seed_needs =
        "The -seed value must be an unsigned 32-bit decimal number (0 to 4294967295), not ";
    // The table reads best one case to a line or two.
    // clang-format off
    return {
        // options
        {"no_input_option", "", {"-o", "OUT"}, no_input, true},
        {"no_input_at_all", "", {}, no_input, true},
        {"input_named_none", "", {"-i", "none", "-o", "OUT"}, no_input, true},
        {"no_input_comes_first", "", {"-res", "nan", "-seed", "x", "-o", "OUT"}, no_input, true},
        {"res_nan", square_text(4), {"-i", "IN", "-o", "OUT", "-res", "nan"},
         "The -res value is not a number (nan): give the target resolution in Mb, for example -res 0.5\n"},
        {"res_minus_nan", square_text(4), {"-i", "IN", "-o", "OUT", "-res", "-nan"},
         "The -res value is not a number (-nan): give the target resolution in Mb, for example -res 0.5\n"},
        {"res_zero", square_text(4), {"-i", "IN", "-o", "OUT", "-res", "0"}, res_needs("0")},
        {"res_negative", square_text(4), {"-i", "IN", "-o", "OUT", "-res", "-1"}, res_needs("-1")},
        {"res_minus_zero", square_text(4), {"-i", "IN", "-o", "OUT", "-res", "-0"}, res_needs("-0")},
        {"res_minus_infinity", square_text(4), {"-i", "IN", "-o", "OUT", "-res", "-inf"}, res_needs("-inf")},
        {"res_below_a_base_pair", square_text(4), {"-i", "IN", "-o", "OUT", "-res", "1e-320"}, res_needs("9.99989e-321")},
        {"res_infinite", square_text(4), {"-i", "IN", "-o", "OUT", "-res", "inf"}, res_needs("inf")},
        {"res_infinite_from_contacts", pairs, {"-contacts", "IN", "-o", "OUT", "-res", "inf"}, res_needs("inf")},
        {"verbose_beyond_an_int", square_text(4), {"-i", "IN", "-o", "OUT", "-verbose", "99999999999999999999"},
         "The -verbose value 99999999999999999999 is out of range: an integer option takes whole numbers from "
         "-2147483648 to 2147483647\n"},
        {"alpha_text", pairs, {"-contacts", "IN", "-o", "OUT", "-alpha", "banana"},
         "The -alpha value must be by-zeros, by-stages, auto or a positive number, not banana\n"},
        {"alpha_number_and_text", pairs, {"-contacts", "IN", "-o", "OUT", "-alpha", "2x"},
         "The -alpha value must be by-zeros, by-stages, auto or a positive number, not 2x\n"},
        {"two_stage_without_i2", square_text(4), {"-i", "IN", "-o", "OUT", "-res", "0.1"}, no_low},
        {"two_stage_just_below_quarter", square_text(4), {"-i", "IN", "-o", "OUT", "-res", "0.2"}, no_low},
        {"i2_named_int2", square_text(4), {"-i", "IN", "-o", "OUT", "-res", "0.1", "-i2", "int2"}, no_low},
        {"bad_seed", square_text(4), {"-i", "IN", "-o", "OUT", "-seed", "lots"}, seed_needs + "\"lots\"\n"},
        {"negative_seed", square_text(4), {"-i", "IN", "-o", "OUT", "-seed", "-5"}, seed_needs + "\"-5\"\n"},
        {"seed_too_large", square_text(4), {"-i", "IN", "-o", "OUT", "-seed", "4294967296"},
         seed_needs + "\"4294967296\"\n"},
        {"empty_seed", square_text(4), {"-i", "IN", "-o", "OUT", "-seed", ""}, seed_needs + "\"\"\n"},
        {"negative_exclude", square_text(4), {"-i", "IN", "-o", "OUT", "-exclude", "-1"}, exclude_needs + "-1\n"},
        {"exclude_beyond_the_spacing", square_text(4), {"-i", "IN", "-o", "OUT", "-exclude", "2.5"},
         exclude_needs + "2.5\n"},
        {"exclude_nan", square_text(4), {"-i", "IN", "-o", "OUT", "-exclude", "nan"}, exclude_needs + "nan\n"},
        {"refine_two", square_text(4), {"-i", "IN", "-o", "OUT", "-refine", "2"},
         "The -refine value must be 0, 1, segments or auto, not 2\n"},
        {"finish_yes", square_text(4), {"-i", "IN", "-o", "OUT", "-finish", "yes"},
         "The -finish value must be 0, 1 or auto, not yes\n"},
        {"embed_two", square_text(4), {"-i", "IN", "-o", "OUT", "-embed", "2"},
         "The -embed value must be 0, 1 or auto, not 2\n"},
        {"refine_window_zero", square_text(4), {"-i", "IN", "-o", "OUT", "-refine", "1", "-rwindow", "0"},
         "The -rwindow value must be a whole number of beads from 1 on, not 0\n"},
        {"refine_sweeps_negative", square_text(4), {"-i", "IN", "-o", "OUT", "-rsweeps", "-3"},
         "The -rsweeps value must be a whole number of moves per bead from 1 on, not -3\n"},
        {"refine_temperature_zero", square_text(4), {"-i", "IN", "-o", "OUT", "-rt", "0"},
         "The -rt value must be a temperature above 0, not 0\n"},
        {"refine_temperature_infinite", square_text(4), {"-i", "IN", "-o", "OUT", "-rt", "inf"},
         "The -rt value must be a temperature above 0, not inf\n"},
        {"refine_window_beyond_an_int", square_text(4), {"-i", "IN", "-o", "OUT", "-rwindow", "99999999999999999999"},
         "The -rwindow value 99999999999999999999 is out of range: an integer option takes whole numbers from "
         "-2147483648 to 2147483647\n"},
        {"refine_sweeps_that_wraps_to_one", square_text(4), {"-i", "IN", "-o", "OUT", "-rsweeps", "4294967297"},
         "The -rsweeps value 4294967297 is out of range: an integer option takes whole numbers from -2147483648 to "
         "2147483647\n"},
        {"refine_below_an_int", square_text(4), {"-i", "IN", "-o", "OUT", "-refine", "-99999999999"},
         "The -refine value must be 0, 1, segments or auto, not -99999999999\n"},
        {"fine_temperature_negative", square_text(3), {"-i", "IN2", "-i2", "IN", "-o", "OUT", "-res", "0.1", "-t2", "-1"},
         "The -t2 value must be a finite temperature of 0 or more, not -1: it is the fixed temperature of the "
         "fine-tuning\n", false, square_text(12)},
        {"fine_temperature_nan", square_text(3), {"-i", "IN2", "-i2", "IN", "-o", "OUT", "-res", "0.1", "-t2", "nan"},
         "The -t2 value must be a finite temperature of 0 or more, not nan: it is the fixed temperature of the "
         "fine-tuning\n", false, square_text(12)},
        {"fine_temperature_infinite", square_text(3), {"-i", "IN2", "-i2", "IN", "-o", "OUT", "-res", "0.1", "-t2", "inf"},
         "The -t2 value must be a finite temperature of 0 or more, not inf: it is the fixed temperature of the "
         "fine-tuning\n", false, square_text(12)},
        {"start_temperature_negative", square_text(4), {"-i", "IN", "-o", "OUT", "-t", "-1"},
         "The -t value must be a finite temperature of 0 or more, not -1: the cooling could never end\n"},
        {"start_temperature_minus_zero", square_text(4), {"-i", "IN", "-o", "OUT", "-t", "-0"},
         "The -t value must be a finite temperature of 0 or more, not -0: the cooling could never end\n"},
        {"fine_temperature_minus_zero", square_text(3), {"-i", "IN2", "-i2", "IN", "-o", "OUT", "-res", "0.1", "-t2", "-0"},
         "The -t2 value must be a finite temperature of 0 or more, not -0: it is the fixed temperature of the "
         "fine-tuning\n", false, square_text(12)},
        {"start_temperature_infinite", square_text(4), {"-i", "IN", "-o", "OUT", "-t", "inf"},
         "The -t value must be a finite temperature of 0 or more, not inf: the cooling could never end\n"},
        {"start_temperature_nan", square_text(4), {"-i", "IN", "-o", "OUT", "-t", "nan"},
         "The -t value must be a finite temperature of 0 or more, not nan: the cooling could never end\n"},
        {"move_limit_below_the_spacing", square_text(4), {"-i", "IN", "-o", "OUT", "-d1", "1.99"},
         "The -d1 value must be at least 2, the bead spacing of the lattice chain, not 1.99: below it no bead can "
         "move\n"},
        {"move_limit_nan", square_text(4), {"-i", "IN", "-o", "OUT", "-d1", "nan"},
         "The -d1 value must be at least 2, the bead spacing of the lattice chain, not nan: below it no bead can "
         "move\n"},
        {"expansion_index_nan", square_text(3), {"-i", "IN2", "-i2", "IN", "-o", "OUT", "-res", "0.1", "-e", "nan"},
         "The -e value must be a positive number, not nan: the expansion scales the 500 kb chain by 10 x -e\n", false,
         square_text(12)},
        {"expansion_index_zero", square_text(3), {"-i", "IN2", "-i2", "IN", "-o", "OUT", "-res", "0.1", "-e", "0"},
         "The -e value must be a positive number, not 0: the expansion scales the 500 kb chain by 10 x -e\n", false,
         square_text(12)},
        {"expansion_index_huge", square_text(3), {"-i", "IN2", "-i2", "IN", "-o", "OUT", "-res", "0.1", "-e", "1e6"},
         "The -e value 1e+06 scales the 500 kb chain of 3 beads to coordinates up to 50 x 1e+06 x 3 = 1.5e+08, where "
         "the output's six digits no longer tell beads apart; use -e below 6666.67\n", false, square_text(12)},
        // output paths, checked before any input is read
        {"output_dir_missing", square_text(4), {"-i", "IN", "-o", "DIR/no/such/dir/out.txt"},
         "File :< DIR/no/such/dir/out.txt >cannot be written: its directory does not exist\n"},
        {"relative_output_dir_missing", "", {"-i", "missing.txt", "-o", "nowhere/out.txt"},
         "File :< nowhere/out.txt >cannot be written: its directory does not exist\n", true},
        {"output_is_a_directory", "", {"-i", "missing.txt", "-o", "DIR"},
         "File :< DIR >cannot be written: it is a directory\n", true},
        {"output_is_a_link_loop", "", {"-i", "missing.txt", "-o", "DIR/loop_a"},
         "File :< DIR/loop_a >cannot be written: its path leads into a loop of symbolic links\n", true},
        {"output_folder_is_a_link_loop", "", {"-i", "missing.txt", "-o", "DIR/loop_a/out.txt"},
         "File :< DIR/loop_a/out.txt >cannot be written: its path leads into a loop of symbolic links\n", true},
        {"output_name_too_long", "", {"-i", "missing.txt", "-o", "DIR/" + std::string(256, 'n') + ".txt"},
         "File :< DIR/" + std::string(256, 'n') + ".txt >cannot be written: its name is longer than the file system "
         "allows\n", true},
        {"contacts_from_standard_input_written_over", pairs, {"-contacts", "-", "-o", "IN"},
         "File :< DIR/in.txt >cannot be written: it is the -contacts input file\n", false, "", true},
        {"input_written_through_proc", square_text(4), {"-i", "IN", "-o", "/proc/self/fd/0"},
         "File :< /proc/self/fd/0 >cannot be written: it is the -i input file\n", false, "", true},
        {"input_written_through_dev", square_text(4), {"-i", "IN", "-pdb", "/dev/stdin", "-o", "OUT"},
         "File :< /dev/stdin >cannot be written: it is the -i input file\n", false, "", true},
        {"two_outputs_through_proc", square_text(4), {"-i", "DIR/m.txt", "-o", "IN", "-table", "/proc/self/fd/0"},
         "File :< /proc/self/fd/0 >cannot be written: -o and -table name the same file\n", false, "", true},
        // matrices
        {"missing_file", "", single, "File :< DIR/in.txt >open error\n", true},
        {"relative_missing_file", "", {"-i", "missing.txt", "-o", "OUT"}, "File :< missing.txt >open error\n", true},
        {"directory_as_input", "", {"-i", "DIR", "-o", "OUT"}, "File :< DIR >open error\n", true},
        {"empty_file", "", single, "File :< DIR/in.txt >has 0 rows; a structure needs at least 2 beads\n"},
        {"single_number", "5\n", single, "File :< DIR/in.txt >has 1 row; a structure needs at least 2 beads\n"},
        {"blank_line", "0 1\n\n1 0\n", single,
         "File :< DIR/in.txt >has an empty row\nFile :< DIR/in.txt >line 2 is blank\n"},
        {"header_line", "a b\n0 1\n1 0\n", single,
         "File :< DIR/in.txt >has an empty row\nFile :< DIR/in.txt >line 1 begins with \"a\", which is not a number\n"},
        {"endless_device", "", {"-i", "/dev/zero", "-o", "OUT"},
         "File :< /dev/zero >has an empty row\n"
         "File :< /dev/zero >line 1 begins with the byte 0x00, which is not a number\n", true},
        {"ragged_rows", "0 1 2\n1 0\n2 1 0\n", single,
         "n is 2\ns is 3\nFile :< DIR/in.txt >has two different size rows...\n"},
        {"not_square", six_columns_of(3), single, not_square},
        {"commas", "0,1,2\n1,0,1\n2,1,0\n", single,
         not_square + "File :< DIR/in.txt >line 1 holds \"0,1,2\", which is not a number\n"},
        {"overflow", "0 1e400\n1 0\n", single, "File :< DIR/in.txt >line 1 holds a number too large for a double\n"},
        {"five_thousand_columns", wide, single, not_square},
        {"binary", binary_text(), single,
         "File :< DIR/in.txt >has an empty row\nFile :< DIR/in.txt >line 2 begins with \"/Ty\", which is not a number\n"},
        // matrices the cooling cannot fit or could never finish
        {"all_targets_zero", matrix_text(4, [](int, int) { return 0.0; }), single,
         "File :< DIR/in.txt >has no positive off-diagonal target: there is nothing to fit\n"},
        {"all_targets_negative", matrix_text(4, [](int, int) { return -1.0; }), single,
         "File :< DIR/in.txt >has no positive off-diagonal target: there is nothing to fit\n"},
        {"target_too_large", matrix_text(4, [](int i, int j) { return i == 2 && j == 1 ? 1e200 : 2.0; }), single,
         "File :< DIR/in.txt >line 3 holds the target 1e+200 (column 2), outside 1e-150 to 1e+150: the cost cannot "
         "be computed with it in double precision\n"},
        {"target_too_small", matrix_text(4, [](int i, int j) { return i == 0 && j == 3 ? 1e-200 : 2.0; }), single,
         "File :< DIR/in.txt >line 1 holds the target 1e-200 (column 4), outside 1e-150 to 1e+150: the cost cannot "
         "be computed with it in double precision\n"},
        {"upper_triangle_only", matrix_text(12, [](int i, int j) { return i < j ? 2.0 * (j - i) : 0.0; }), single,
         "File :< DIR/in.txt >is far from symmetric: for 66 of its 66 restrained pairs "
         "one of the targets [i][j] and [j][i] is more than twice the other or only one is positive (at most one "
         "pair in ten, or one per bead, may); the cooling of such a matrix may never end. Give both halves the same "
         "targets, for example their mean\n"},
        {"halves_three_times_apart", matrix_text(12, [](int i, int j) { return (i < j ? 2.0 : 6.0) * std::abs(i - j); }),
         single,
         "File :< DIR/in.txt >is far from symmetric: for 66 of its 66 restrained pairs "
         "one of the targets [i][j] and [j][i] is more than twice the other or only one is positive (at most one "
         "pair in ten, or one per bead, may); the cooling of such a matrix may never end. Give both halves the same "
         "targets, for example their mean\n"},
        {"two_stage_fine_matrix_with_nothing_to_fit", square_text(3), {"-i", "IN2", "-i2", "IN", "-o", "OUT", "-res", "0.1"},
         "File :< DIR/in2.txt >has no positive off-diagonal target: there is nothing to fit\n", false,
         matrix_text(12, [](int, int) { return 0.0; })},
        // the two-stage mode
        {"two_stage_i2_missing", square_text(4), {"-i", "IN", "-i2", "DIR/absent.txt", "-o", "OUT", "-res", "0.1"},
         "File :< DIR/absent.txt >open error\n"},
        {"two_stage_both_missing", "", {"-i", "missing.txt", "-i2", "low_missing.txt", "-o", "OUT", "-res", "0.1"},
         "File :< low_missing.txt >open error\n", true},
        {"two_stage_one_coarse_row_before_the_fine_matrix", "0\n",
         {"-i", "missing.txt", "-i2", "IN", "-o", "OUT", "-res", "0.1"},
         "File :< DIR/in.txt >has 1 row; a structure needs at least 2 beads\n"},
        {"two_stage_sizes_do_not_fit", square_text(4), {"-i", "IN", "-i2", "IN", "-o", "OUT", "-res", "0.1"},
         "A structure of 4 beads at 500 kb cannot be extended to 4 beads: the two-stage mode needs N >= 2 and "
         "M >= 10 x N - 18 (here N = 4, M = 4)\n"},
        {"two_stage_one_fine_bead_short", square_text(12), {"-i", "IN2", "-i2", "IN", "-o", "OUT", "-res", "0.1"},
         "A structure of 12 beads at 500 kb cannot be extended to 101 beads: the two-stage mode needs N >= 2 and "
         "M >= 10 x N - 18 (here N = 12, M = 101)\n", false, square_text(101)},
    };
    // clang-format on
}

// Serves both arguments and expected messages, so that the paths quoted by the program match. Text
// without DIR comes back unchanged.
std::string substitute(std::string text, const std::string& dir) {
    // The search restarts at the beginning after each replacement, so dir itself must not contain
    // DIR: every pass would bring in a new match and the loop would not end.
    for (std::size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, dir);
    return text;
}

}  // namespace

// Needs no state of its own. Its instances run in the suite Table/Bad_input, which is why a plain
// TEST under the name Bad_input can stand beside it without mixing fixtures in one suite.
class Bad_input : public ::testing::TestWithParam<bad_case> {};

// Sets up the case's files, runs the program once and judges the result from outside, by output,
// exit status and files.
TEST_P(Bad_input, ClearMessageExitOneOutputUntouched) {
    const bad_case& c = GetParam();
    const temp_dir scratch;
    const std::string dir = scratch.path;
    const std::string in = dir + "/in.txt", out = dir + "/out.txt";
    if (!c.no_file) write_file(in, c.content);
    // An empty content2 means no in2.txt at all, so the table cannot express an empty second file.
    if (!c.content2.empty()) write_file(dir + "/in2.txt", c.content2);
    // Written for all cases, including those that never name out.txt, so the comparison at the end
    // needs no condition.
    write_file(out, precious);
    // The two links point at each other by relative names, so opening either one fails with ELOOP.
    // The target need not exist when a link is made. A failure here stops the test, as the loop
    // cases would otherwise meet a different error.
    ASSERT_EQ(::symlink("loop_b", (dir + "/loop_a").c_str()), 0);
    ASSERT_EQ(::symlink("loop_a", (dir + "/loop_b").c_str()), 0);
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
        // Whole placeholders are tried first; plain arguments such as -res or nan fall through to
        // substitute and come out as they were.
        args.push_back(arg == "IN"    ? in
                       : arg == "IN2" ? dir + "/in2.txt"
                       : arg == "OUT" ? out
                                      : substitute(arg, dir));
    }

    // Captures by reference, which is fine because the case and the path outlive the call it is
    // handed to.
    const auto standard_input = [&] {
        if (!c.in_on_stdin) return;
        // Once descriptor 0 refers to in.txt, /dev/stdin and /proc/self/fd/0 opened by the run
        // lead to that same file.
        const int file = ::open(in.c_str(), O_RDONLY);
        ::dup2(file, STDIN_FILENO);
    };
    // The run works inside dir, so relative names such as missing.txt or nowhere/out.txt are
    // looked up there. The limit of 60 turns a hang, for instance endless reading of /dev/zero,
    // into a failed check.
    child_outcome run = run_chromlat_binary_prepared(args, dir, 60, standard_input);
    EXPECT_FALSE(run.timed_out);
    // Stops here on a signal, because the exit status means something only after a normal exit.
    ASSERT_TRUE(run.exited) << "ended by a signal";
    EXPECT_EQ(run.exit_status, 1);
    // Equality and not a search: an extra warning or a progress line before the refusal fails the
    // case too.
    EXPECT_EQ(run.out, substitute(c.expected, dir));
    EXPECT_EQ(read_file(out), precious);
    // Matters most where the output leads to in.txt itself: opening it for writing before the
    // comparison of paths would already have emptied it.
    if (!c.no_file) {
        EXPECT_EQ(read_file(in), c.content) << "the input was written over";
    }
    EXPECT_FALSE(file_exists(dir + "/none1"));
    // The comparison of the whole output covers this as well; the separate check states the cause
    // when a run went past its input checks.
    EXPECT_EQ(run.out.find("Initialization"), std::string::npos) << "work started on bad input";
}

// The lambda puts the case's name in place of an index, giving names such as
// Table/Bad_input.ClearMessageExitOneOutputUntouched/res_nan, which can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Table, Bad_input, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Stands outside the table because it needs file permissions and a different way of starting the
// program.
TEST(Bad_input, UnreadableFileIsRefused) {
    // As root the run drops to an unprivileged user, for whom the permissions bind.
    const temp_dir scratch;
    // The folder is opened to everyone so that the unprivileged user can enter it; the refusal
    // must come from the mode of in.txt alone.
    const std::string dir = scratch.path;
    ::chmod(dir.c_str(), 0777);
    // The matrix itself is valid and the mode is removed only after writing, so the missing read
    // permission is the only thing wrong.
    write_file(dir + "/in.txt", square_text(4));
    ::chmod((dir + "/in.txt").c_str(), 0);
    // Writable by everyone, so that unchanged contents show the program left the file alone and
    // not that it was unable to write.
    write_file(dir + "/out.txt", precious);
    ::chmod((dir + "/out.txt").c_str(), 0666);
    child_outcome run =
        run_chromlat_binary_unprivileged({"-i", dir + "/in.txt", "-o", dir + "/out.txt"}, dir, 60);
    ASSERT_TRUE(run.exited);
    // By shell convention 126 and 127 mean that a command could not be executed or found; taken
    // here as a failed start and not as the program's verdict, so the test is skipped.
    if (run.exit_status == 126 || run.exit_status == 127)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "File :< " + dir + "/in.txt >open error\n");
    EXPECT_EQ(read_file(dir + "/out.txt"), precious);
}

// Forms the reader accepts although they look unusual: each run completes.
class Unusual_but_valid : public ::testing::TestWithParam<std::pair<const char*, std::string>> {};

// The counterpart of the refusals: guards against input checks so strict that they reject harmless
// whitespace or line endings.
TEST_P(Unusual_but_valid, RunsToCompletion) {
    const temp_dir scratch;
    const std::string dir = scratch.path;
    write_file(dir + "/in.txt", GetParam().second);
    // A fixed seed keeps the run repeatable, so a failure can be reproduced.
    child_outcome run =
        run_chromlat_binary({"-i", dir + "/in.txt", "-o", dir + "/out.txt", "-seed", "3"}, dir, 60);
    ASSERT_TRUE(run.exited);
    // Prints the program's own output on failure, which would hold the reason for a refusal.
    EXPECT_EQ(run.exit_status, 0) << run.out;
    EXPECT_NE(run.out.find("500 kb structure has been generated"), std::string::npos);
    // Four matrix rows give four beads, written as 25 bytes each, 100 in all. The size is checked
    // and the coordinates are not, so this holds for whatever structure the seed leads to.
    EXPECT_EQ(read_file(dir + "/out.txt").size(), 4u * 25u);
}

// The four texts hold the same numbers as square_text(4) and differ only in blanks and line ends,
// so a failure points at how the text is read. The second member is built as a std::string to
// match the fixture's pair type.
INSTANTIATE_TEST_SUITE_P(
    Forms, Unusual_but_valid,
    ::testing::Values(
        std::make_pair("crlf", std::string("0 2 4 6\r\n2 0 2 4\r\n4 2 0 2\r\n6 4 2 0\r\n")),
        std::make_pair("tabs", std::string("0\t2\t4\t6\n2\t0\t2\t4\n4\t2\t0\t2\n6\t4\t2\t0\n")),
        std::make_pair("leading_blanks", std::string("  0 2 4 6\n   2 0 2 4\n 4 2 0 2\n\t6 4 2 0\n")),
        std::make_pair("no_final_line_feed", std::string("0 2 4 6\n2 0 2 4\n4 2 0 2\n6 4 2 0"))),
    [](const auto& info) { return std::string(info.param.first); });
