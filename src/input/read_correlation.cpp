/*
 * Makes a symmetric 0/1 matrix from a list of position pairs in two passes. The first keeps all
 * records and finds the largest value, which fixes the matrix size; only then can the second turn
 * each record into a pair of bins and mark them. Input that breaks a rule ends the run with a
 * message.
 */
#include "chromlat/input/read_correlation.h"

#include <cmath>
#include <cstddef>
#include <sstream>
#include <string_view>
#include <vector>

#include "chromlat/input/empty_row.h"
#include "chromlat/input/line_reader.h"
#include "chromlat/input/memory_fit.h"
#include "chromlat/input/number_scan.h"
#include "chromlat/messages/fatal.h"

namespace {

// The two ends of one contact, in base pairs; record k comes from line k + 1.
struct Contact_record {
    double first;
    double second;
};

// Values below this bound can be cast to int without overflow.
constexpr double int32_limit = 2147483648.0;  // 2^31

std::string on_line(std::size_t line, const char* text) {
    return "line " + std::to_string(line) + " " + text;
}

// Reads every record, keeping the largest value V of the file (truncated) in largest.
std::vector<Contact_record> read_records(const std::string& path, int& largest) {
    Line_reader reader;
    if (!reader.open(path)) fail_with_file(path, "open error");
    std::vector<Contact_record> records;
    std::vector<double> numbers;
    std::string_view line;
    largest = 0;
    while (reader.next_line(line)) {
        // Holds because a line either adds one record or ends the run.
        std::size_t line_number = records.size() + 1;
        scan_line(line, numbers);
        for (double v : numbers) {
            // Also catches a number too large for a double, which scan_line stores as infinity, so
            // its overflow flag need not be read.
            if (v >= int32_limit) fail_with_file(path, on_line(line_number, "holds a value of 2^31 or more"));
            // Numbers after the second count here too, though only the first two are kept as
            // positions.
            if (v >= static_cast<double>(largest)) largest = static_cast<int>(v);
        }
        if (numbers.empty()) fail_empty_row(path, line_number, line);
        if (numbers.size() == 1)
            fail_with_file(path, on_line(line_number, "holds a single number, not two positions"));
        if (numbers[0] < 0.0 || numbers[1] < 0.0)
            fail_with_file(path, on_line(line_number, "holds a negative position"));
        records.push_back({numbers[0], numbers[1]});
    }
    // A failed read also ends the loop, so it is told from the end of the file here.
    if (reader.read_failed) fail_with_file(path, "read error");
    return records;
}

}  // namespace

DistanceMatrix read_correlation(double resolution, const std::string& path) {
    double bin_size = 1e6 * resolution;  // base pairs
    // Written as a negation so that NaN is refused as well.
    if (!(bin_size > 0.0)) {
        std::ostringstream message;
        message << "The resolution must be a positive number of megabases, not " << resolution;
        fail(message.str());
    }
    int largest = 0;
    std::vector<Contact_record> records =
        read_within_memory(path, [&] { return read_records(path, largest); });
    // With bins of 10000 and a largest value of 25000, 2.5 + 1 truncates to 3 bins. The size stays
    // a double until the memory check has passed, as a tiny bin size could push it beyond an int.
    double size = std::trunc(static_cast<double>(largest) / bin_size + 1.0);
    check_matrix_fits_in_memory(path, size);
    int n = static_cast<int>(size);
    DistanceMatrix matrix(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n), 0.0));
    for (std::size_t k = 0; k < records.size(); ++k) {
        double a = std::trunc(records[k].first / bin_size + 1.0);
        double b = std::trunc(records[k].second / bin_size + 1.0);
        // The largest value was truncated but positions are not: with a bin size of 0.5, a largest
        // position of 9.9 gives size 19 yet falls in bin 20, and is refused here before it can
        // index outside the matrix.
        if (!(a >= 1.0 && a <= size && b >= 1.0 && b <= size)) {
            fail_with_file(path, "line " + std::to_string(k + 1) + " names a bin outside the " +
                                     matrix_size_text(size) + " x " + matrix_size_text(size) + " matrix");
        }
        // Contacts within one bin are dropped, so the diagonal stays 0.
        if (a == b) continue;
        std::size_t row = static_cast<std::size_t>(a) - 1, column = static_cast<std::size_t>(b) - 1;
        // Repeated contacts leave the entry at 1; nothing is counted.
        matrix[row][column] = 1.0;
        matrix[column][row] = 1.0;
    }
    return matrix;
}
