/*
 * Checks the reader that turns a list of contacts, two positions a line, into a symmetric matrix
 * of zeros and ones. The resolution in megabases gives the bin width, a position divided by that
 * width gives its index, and the largest value in the file sets the matrix size. Accepted files
 * are read in this process and must print nothing. Refused ones run in a child, since the reader
 * ends its process with status 1, and the exact message is compared.
 */
#include "chromlat/input/read_correlation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/capture.h"

namespace {

// The resolution is part of the case because it decides both indices and size: 0.0001 means bins
// of 100 base pairs, 0.5 bins of 500000.
struct accepted_case {
    const char* name;
    double resolution;  // megabases
    std::string content;
    DistanceMatrix expected;
};

struct refused_case {
    const char* name;
    double resolution;  // megabases
    std::string content;
    std::string expected_out;  // "P" stands for the path
};

// A file written for one test and removed with its folder afterwards.
struct fixture : temp_file {
    explicit fixture(const std::string& content) : temp_file("contacts.txt", content) {}
};

// Standard error must stay empty: the whole explanation goes to standard output.
void expect_refusal(const child_outcome& outcome, const std::string& expected_out) {
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.out, expected_out);
    EXPECT_EQ(outcome.err, "");
}

DistanceMatrix zeros(int n) { return DistanceMatrix(n, std::vector<double>(n, 0.0)); }

// Indices count from 0 and must be below n. Both halves are set, and a pair given twice stays 1,
// because entries mark a contact and do not count it.
DistanceMatrix with_contacts(int n, const std::vector<std::pair<int, int>>& pairs) {
    DistanceMatrix matrix = zeros(n);
    for (auto [a, b] : pairs) matrix[a][b] = matrix[b][a] = 1.0;
    return matrix;
}

}  // namespace

// The size is the index of the largest value plus one, with the third column included: 1000 at
// width 100 gives 11, while 3 beside 250 leaves 3. A pair within one bin adds nothing, so the
// diagonal stays 0, but its positions still count for the size. An empty file gives a single zero.
TEST(read_correlation, BinsContactsIntoASymmetricMatrix) {
    const std::vector<accepted_case> cases = {
        // s = 100: 0..99 is index 0, 100..199 index 1, 200..250 index 2.
        {"bins at 100 base pairs", 0.0001, "0 150\n99 250\n100 199\n", with_contacts(3, {{0, 1}, {0, 2}})},
        {"bin edges", 0.0001, "199 200\n", with_contacts(3, {{1, 2}})},
        {"same bin ignored", 0.0001, "0 99\n120 180\n", zeros(2)},
        {"repeated and reversed pairs", 0.0001, "0 150\n150 0\n10 120\n120 10\n", with_contacts(2, {{0, 1}})},
        {"third column sets the size", 0.0001, "0 150 1000\n", with_contacts(11, {{0, 1}})},
        {"third column below the positions", 0.0001, "0 250 3\n", with_contacts(3, {{0, 2}})},
        {"negative third column", 0.0001, "0 150 -5\n", with_contacts(2, {{0, 1}})},
        {"fractional positions", 0.0001, "0.5 150.9\n", with_contacts(2, {{0, 1}})},
        {"row ends at a token not a number", 0.0001, "0 150 abc 900\n", with_contacts(2, {{0, 1}})},
        {"carriage returns and tabs", 0.0001, "0\t150\r\n\t150  0 \r\n", with_contacts(2, {{0, 1}})},
        {"no final line feed", 0.0001, "0 150", with_contacts(2, {{0, 1}})},
        {"half a megabase", 0.5, "0 1000000\n", with_contacts(3, {{0, 2}})},
        {"largest value below 2^31", 1e4, "2147483647 0\n", zeros(1)},
        {"empty file", 0.0001, "", zeros(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixture file(c.content);
        const std::string& path = file.path;
        DistanceMatrix matrix;
        EXPECT_EQ(capture_stdout([&] { matrix = read_correlation(c.resolution, path); }), "");
        EXPECT_EQ(matrix, c.expected);
    }
}

TEST(read_correlation, RefusesFaultyFilesWithExactMessages) {
    const std::vector<refused_case> cases = {
        {"blank line inside", 0.0001, "0 150\n\n100 0\n",
         "File :< P >has an empty row\nFile :< P >line 2 is blank\n"},
        {"empty line at the end", 0.0001, "0 150\n\n",
         "File :< P >has an empty row\nFile :< P >line 2 is blank\n"},
        {"header line", 0.0001, "from to\n0 150\n",
         "File :< P >has an empty row\nFile :< P >line 1 begins with \"from\", which is not a number\n"},
        {"single number", 0.0001, "0 150\n42\n",
         "File :< P >line 2 holds a single number, not two positions\n"},
        {"first failing line decides", 0.0001, "7\n\n",
         "File :< P >line 1 holds a single number, not two positions\n"},
        {"negative first position", 0.0001, "0 150\n-100 50\n",
         "File :< P >line 2 holds a negative position\n"},
        {"negative second position", 0.0001, "5 -0.5\n", "File :< P >line 1 holds a negative position\n"},
        {"value of 2^31", 1e4, "0 150 2147483648\n", "File :< P >line 1 holds a value of 2^31 or more\n"},
        {"position beyond a double", 1e4, "0 1\n1e400 0\n",
         "File :< P >line 2 holds a value of 2^31 or more\n"},
        {"value checked before the position sign", 1e4, "-1 3e9\n",
         "File :< P >line 1 holds a value of 2^31 or more\n"},
        // s = 0.5: V = 250 gives 501 bins, but 250.7 falls in bin 502.
        {"bin outside the matrix", 5e-7, "0 1\n0 250.7\n",
         "File :< P >line 2 names a bin outside the 501 x 501 matrix\n"},
        {"matrix too large for memory", 0.0001, "0 150 2000000000\n",
         "File :< P >needs a 20000001 x 20000001 matrix, more than the memory of this machine\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixture file(c.content);
        const std::string& path = file.path;
        expect_refusal(run_in_child([&] { read_correlation(c.resolution, path); }),
                       with_path(c.expected_out, path));
    }
}

TEST(read_correlation, OpenErrorNamesThePathAsGiven) {
    const temp_dir scratch;
    std::string dir = scratch.path;
    // The folder itself must give the same open error as a missing file, and "./" must be kept in
    // the message.
    for (const std::string& path : {dir + "/./missing.txt", dir}) {
        SCOPED_TRACE(path);
        expect_refusal(run_in_child([&] { read_correlation(0.5, path); }),
                       "File :< " + path + " >open error\n");
    }
    std::remove(dir.c_str());
}

TEST(read_correlation, RefusesAResolutionThatIsNotPositive) {
    // The content is acceptable, so the refusal can come only from the resolution.
    fixture file("0 150\n");
    const std::string& path = file.path;
    // NAN is listed because it fails every ordered comparison: a check for "zero or less" would
    // let it pass, while a check for "not greater than zero" catches it.
    const std::vector<std::pair<double, std::string>> cases = {{0.0, "0"}, {-0.5, "-0.5"}, {NAN, "nan"}};
    for (const auto& [resolution, shown] : cases) {
        SCOPED_TRACE(shown);
        expect_refusal(run_in_child([&] { read_correlation(resolution, path); }),
                       "The resolution must be a positive number of megabases, not " + shown + "\n");
    }
}
