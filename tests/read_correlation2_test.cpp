/*
 * Checks the reader that turns lines of blank-separated numbers into a square matrix of doubles.
 * Each test writes its text to a temporary file or names a special path. Accepted input is read in
 * this process and compared value by value. A refusal ends the process with status 1 after its
 * message went to standard output, so those reads run in a child and the exact text is compared,
 * with the path filled in for its placeholder. Further tests cover long lines, input that does not
 * end, and running out of memory.
 */
#include "chromlat/input/read_correlation2.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <cstdio>
#include <string>
#include <vector>

#include "support/capture.h"
#include "support/sanitizer.h"

namespace {

// The matrix is compared exactly, without tolerance. Equality of doubles does not tell -0 from 0,
// so the sign of a zero is not checked.
struct accepted_case {
    const char* name;
    std::string content;
    DistanceMatrix expected;
};

// Holds all the output in order: where a general message is followed by one that names the line,
// both belong here.
struct refused_case {
    const char* name;
    std::string content;
    std::string expected_out;  // "P" stands for the path
};

// A file written for one test and removed with its folder afterwards.
struct fixture : temp_file {
    explicit fixture(const std::string& content) : temp_file("m.txt", content) {}
};

// The matrix is dropped: the caller looks at how the child ended and what it printed.
child_outcome read_in_child(const std::string& path) {
    return run_in_child([&] { read_correlation2(path); });
}

// The message belongs on standard output, and standard error must stay empty, so a stray
// diagnostic fails the test too.
void expect_refusal(const child_outcome& outcome, const std::string& expected_out) {
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.out, expected_out);
    EXPECT_EQ(outcome.err, "");
}

// Follows two count lines: n is the length of the row that differs and s that of the first row.
// For "1 2 3" and then "4 NA 6" they are 1 and 3.
const std::string row_length_tail = "File :< P >has two different size rows...\n";
const std::string not_square = "The number of rows and columns is different...\n";
const std::string empty_row = "File :< P >has an empty row\n";

}  // namespace

// A token that is no number ends its row without a message, provided the rows still form a square:
// "1 NA 3" alone is the 1 x 1 matrix {1}. A number may also begin directly where another stops, so
// "1.2.3" gives 1.2 and 0.3. A file without characters gives an empty matrix, not a refusal.
TEST(read_correlation2, ReadsAcceptedFilesSilently) {
    const std::vector<accepted_case> cases = {
        {"one number", "7\n", {{7}}},
        {"final line feed", "1 2\n3 4\n", {{1, 2}, {3, 4}}},
        {"no final line feed", "1 2\n3 4", {{1, 2}, {3, 4}}},
        {"carriage return line feed", "1 2\r\n3 4\r\n", {{1, 2}, {3, 4}}},
        {"tabs, runs and edges of blanks", "\t 1 \t\t2  \n   3\t4\t", {{1, 2}, {3, 4}}},
        {"other C-locale spaces", "1\v2\f\n3\r4\n", {{1, 2}, {3, 4}}},
        {"no characters at all", "", {}},
        {"asymmetric, negative, non-zero diagonal", "9 -1.5\n2 -0\n", {{9, -1.5}, {2, 0}}},
        {"signs, leading point, exponent", "+3 -0.5\n.75 2.5e1\n", {{3, -0.5}, {0.75, 25}}},
        {"trailing point, exponent forms", "5. 1E2\n1e+2 -1e-2\n", {{5, 100}, {100, -0.01}}},
        {"exponent without digits ends the number", "1e x\n", {{1}}},
        {"exponent sign without digits", "2e+\n", {{2}}},
        {"letters right after a number", "12abc 5\n", {{12}}},
        {"second decimal point starts a number", "1.2.3\n4 5\n", {{1.2, 0.3}, {4, 5}}},
        {"a sign right after a number", "1-2\n+3+4\n", {{1, -2}, {3, 4}}},
        {"no hexadecimal", "0x10\n", {{0}}},
        {"no inf", "7 inf\n", {{7}}},
        {"no nan", "7 nan 8\n", {{7}}},
        {"lone sign or point", "6 - 1\n", {{6}}},
        {"sign then point without digits", "6 +. 1\n", {{6}}},
        {"token not a number ends the first row", "1 NA 3\n", {{1}}},
        {"underflow to zero", "1e-400\n", {{0}}},
        {"subnormal", "4e-320\n", {{4e-320}}},
        {"largest double", "1.7976931348623157e308\n", {{DBL_MAX}}},
        {"many digits", "123456789012345678901234567890\n", {{123456789012345678901234567890.0}}},
        {"exponent of zero", "0e999999999999\n", {{0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixture file(c.content);
        const std::string& path = file.path;
        DistanceMatrix matrix;
        // Silence is part of the contract, also for rows cut short at a token that is no number.
        EXPECT_EQ(capture_stdout([&] { matrix = read_correlation2(path); }), "");
        EXPECT_EQ(matrix, c.expected);
    }
}

TEST(read_correlation2, RefusesFaultyFilesWithExactMessages) {
    const std::vector<refused_case> cases = {
        {"empty last line", "1 2\n3 4\n\n", empty_row + "File :< P >line 3 is blank\n"},
        {"empty line between rows", "1 2\n\n3 4\n", empty_row + "File :< P >line 2 is blank\n"},
        {"line of blanks only", "1 2\n  \t \n", empty_row + "File :< P >line 2 is blank\n"},
        {"carriage return only", "\r\n", empty_row + "File :< P >line 1 is blank\n"},
        {"header line", "a b\n1 2\n3 4\n",
         empty_row + "File :< P >line 1 begins with \"a\", which is not a number\n"},
        {"nan text", "1 2\n nan 3\n",
         empty_row + "File :< P >line 2 begins with \"nan\", which is not a number\n"},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "1 2\n3 4\n",
         empty_row + "File :< P >line 1 begins with a UTF-8 byte-order mark; save the file without it\n"},
        {"control byte", "1 2\n\x01\x02 3\n",
         empty_row + "File :< P >line 2 begins with the byte 0x01, which is not a number\n"},
        {"long token is cut", "1 2\nNA_NA_NA_NA_NA_NA_NA_NA\n",
         empty_row + "File :< P >line 2 begins with \"NA_NA_NA_NA_NA_NA_NA\", which is not a number\n"},
        {"more rows than columns refused at once", "1 2\n3 4\n5 6\nx\n", not_square},
        {"shorter later line", "1 2 3\n4 NA 6\n7 8 9\n",
         "n is 1\ns is 3\n" + row_length_tail + "File :< P >line 2 holds \"NA\", which is not a number\n"},
        {"shorter first line", "1 NA 3\n4 5 6\n7 8 9\n",
         "n is 3\ns is 1\n" + row_length_tail + "File :< P >line 1 holds \"NA\", which is not a number\n"},
        {"longer third line", "1 2\n3 4\n5 6 7\n", "n is 3\ns is 2\n" + row_length_tail},
        {"commas", "1,2\n3,4\n", not_square + "File :< P >line 1 holds \"1,2\", which is not a number\n"},
        {"three lines of four", "1 2 3 4\n1 2 3 4\n1 2 3 4\n", not_square},
        {"not square only at the end", "1 2 3 4\n1 2 3 4\n1 2 3 4\n\n",
         empty_row + "File :< P >line 4 is blank\n"},
        {"first failing line decides", "1 2 3\n4 5\n\n", "n is 2\ns is 3\n" + row_length_tail},
        {"overflow", "1 2\n3 1e400\n", "File :< P >line 2 holds a number too large for a double\n"},
        {"negative overflow", "-1e400\n", "File :< P >line 1 holds a number too large for a double\n"},
        {"overflow just past the largest double", "1.7976931348623159e308\n",
         "File :< P >line 1 holds a number too large for a double\n"},
        {"overflow checked before row length", "1 2\n1e999\n",
         "File :< P >line 2 holds a number too large for a double\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixture file(c.content);
        const std::string& path = file.path;
        expect_refusal(read_in_child(path), with_path(c.expected_out, path));
    }
}

// A row cut short by a token that is no number is refused as before, and the token is named
// with its line: the first such token of the file, wherever the lengths first differ.
TEST(read_correlation2, ARowCutShortNamesTheTokenThatStoppedIt) {
    // The first row is the reference for s, so a cut in row 1 gives n 2 and s 1, while a cut in
    // row 2 gives n 1 and s 2.
    const std::string two_rows = "n is 2\ns is 1\n" + row_length_tail;
    const std::string shorter = "n is 1\ns is 2\n" + row_length_tail;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1 inf\n3 4\n", two_rows + "File :< P >line 1 holds \"inf\", which is not a number\n"},
        {"1 nan\n3 4\n", two_rows + "File :< P >line 1 holds \"nan\", which is not a number\n"},
        {"1 2\n0x10 4\n", shorter + "File :< P >line 2 holds \"0x10\", which is not a number\n"},
        {"1 2\n1.2.3 4\n",
         "n is 3\ns is 2\n" + row_length_tail + "File :< P >line 2 holds \"1.2.3\", which is not a number\n"},
        {"1 2\n3 --1\n", shorter + "File :< P >line 2 holds \"--1\", which is not a number\n"},
        {"1 2\n1e 4\n", shorter + "File :< P >line 2 holds \"1e\", which is not a number\n"},
        {"1 2\n3 \xD9\xA3\n", shorter + "File :< P >line 2 holds \"\xD9\xA3\", which is not a number\n"},
        {std::string("1 2\n3\0 4\n", 9),
         shorter + "File :< P >line 2 holds \"3\\x00\", which is not a number\n"},
        {"1 2 3\n4 x 6\n7 8 y\n",
         "n is 1\ns is 3\n" + row_length_tail + "File :< P >line 2 holds \"x\", which is not a number\n"},
        {"1 2 3 4\n5 6 7 8\n1 2 3 4\n1 2 3 4 and_a_token_longer_than_twenty_bytes\n1 2 3 4\n",
         not_square + "File :< P >line 4 holds \"and_a_token_longer_t\", which is not a number\n"},
    };
    for (const auto& [content, expected] : cases) {
        SCOPED_TRACE(content);
        fixture file(content);
        expect_refusal(read_in_child(file.path), with_path(expected, file.path));
    }
}

// The x ends the row after 1, so 1e400 does not count as an overflow here, though it would as a
// number of the row.
TEST(read_correlation2, NumbersAfterTheEndOfARowAreNotChecked) {
    fixture file("1 x 1e400\n");
    EXPECT_EQ(read_correlation2(file.path), DistanceMatrix({{1}}));
}

TEST(read_correlation2, OpenErrorNamesThePathAsGiven) {
    const temp_dir scratch;
    std::string dir = scratch.path;
    // The "./" and the double slash must come back unchanged in the message. The folder itself is
    // in the list because a path that is no readable file gets the same open error.
    const std::vector<std::string> paths = {dir + "/./missing.txt", dir, "no such dir//m.txt"};
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        expect_refusal(read_in_child(path), "File :< " + path + " >open error\n");
    }
    std::remove(dir.c_str());
}

TEST(read_correlation2, ReadsAFileSpanningManyChunksWithExactlySizedRows) {
    // About 2 MB of text; the last line is the shortest, so that what the buffer held
    // before it cannot pass for its end.
    const int n = 450;
    DistanceMatrix expected(n, std::vector<double>(n));
    std::vector<std::vector<std::string>> fields(n, std::vector<std::string>(n));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            bool last = i + 1 == n;
            // A quarter is exact in binary, so the text and the computed double agree to the last
            // bit and the matrices can be compared with plain equality.
            expected[i][j] = last ? j % 10 : i * 1000 + j + 0.25;
            fields[i][j] = last ? std::to_string(j % 10) : std::to_string(i * 1000 + j) + ".25";
        }
    }
    for (bool crlf_with_final_feed : {true, false}) {
        SCOPED_TRACE(crlf_with_final_feed ? "CR LF, final line feed" : "LF, no final line feed");
        std::string text;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) text += fields[i][j] + (j + 1 < n ? " " : "");
            if (crlf_with_final_feed)
                text += "\r\n";
            else if (i + 1 < n)
                text += "\n";
        }
        // The temporary fixture lives until the end of this full expression, so its file still
        // exists while it is read.
        DistanceMatrix matrix = read_correlation2(fixture(text).path);
        ASSERT_EQ(matrix, expected);
        // Capacity equal to size means that no row keeps spare memory from growing.
        for (const auto& row : matrix) EXPECT_EQ(row.capacity(), row.size());
    }
}

TEST(read_correlation2, ReadsLinesLongerThanAChunk) {
    // A number split where one chunk ends and the next begins would change the count or the
    // values. The count is visible in the messages below: two equal rows reach the square check,
    // and a row shorter by one number reports 159999 against 160000.
    const int length = 160000;  // 7 bytes a number: over a megabyte a line
    std::string line;
    for (int j = 0; j < length; ++j) line += "12.375 ";
    // Seven bytes are exactly one number with its blank.
    std::string shorter = line.substr(0, line.size() - 7);
    fixture equal(line + "\n" + line + "\n");
    expect_refusal(read_in_child(equal.path), not_square);
    fixture unequal(line + "\n" + shorter + "\n");
    expect_refusal(read_in_child(unequal.path),
                   with_path("n is 159999\ns is 160000\n" + row_length_tail, unequal.path));
}

TEST(read_correlation2, ALongLineIsCutWhereItsNumbersEnd) {
    // Past a megabyte of a line, what follows a byte that ends every number is never read
    // into memory; the rows read are those of the whole line.
    std::string junk;
    // About 2.7 million bytes. Read as numbers, the 9 would lengthen the row and 1e400 would be
    // refused as an overflow, so a correct 2 x 2 result shows that neither was taken in.
    for (int k = 0; k < 300000; ++k) junk += "9 1e400 x";
    // The first row ends at a byte directly after its number, the second at one that follows a
    // tab.
    fixture file("1 2#" + junk + "\n3 4\t@" + junk + "\n");
    EXPECT_EQ(read_correlation2(file.path), DistanceMatrix({{1, 2}, {3, 4}}));
}

// The device yields neither a line feed nor an end, so the reader has to refuse from the first
// byte instead of waiting for a complete line.
TEST(read_correlation2, EndlessDeviceIsRefusedAtItsFirstLine) {
    expect_refusal(read_in_child("/dev/zero"),
                   "File :< /dev/zero >has an empty row\n"
                   "File :< /dev/zero >line 1 begins with the byte 0x00, which is not a number\n");
}

TEST(read_correlation2, MoreRowsThanColumnsIsRefusedWithoutReadingOn) {
    // This process keeps the pipe open for writing: the reader must decide from the rows it has.
    temp_dir dir;
    std::string fifo = dir.file("contacts.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opened for reading and writing, so on Linux the call does not wait for a reader. While this
    // descriptor stays open the child sees no end of file.
    int writer = ::open(fifo.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    // Three columns and four rows: the fourth row settles the matter, and a reader that asked for
    // more would wait forever.
    const std::string rows = "100 200 5\n100 300 2\n200 300 7\n300 400 1\n";
    ASSERT_EQ(::write(writer, rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
    expect_refusal(read_in_child(fifo), not_square);
    ::close(writer);
}

// The address sanitizer reserves more address space than any such limit allows.
#if !defined(CHROMLAT_TEST_UNDER_ASAN)
TEST(read_correlation2, RunningOutOfMemoryIsAMessage) {
    std::string line;
    for (int j = 0; j < 12000000; ++j) line += "1 ";
    fixture file(line + "\n");
    child_outcome outcome = run_in_child([&] {
        // 256 MiB of address space, set inside the child because the limit holds for the calling
        // process and would hamper later tests. The 12 million numbers take 96 million bytes as
        // doubles, besides 24 million bytes of text and whatever growing the row needs.
        rlimit limit{256u << 20, 256u << 20};
        ::setrlimit(RLIMIT_AS, &limit);
        read_correlation2(file.path);
    });
    expect_refusal(outcome, with_path("File :< P >is too large to read: the memory of this machine ran out\n",
                                      file.path));
}
#endif
