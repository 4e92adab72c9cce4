#include "chromlat/input/read_correlation2.h"

#include <cstddef>
#include <iostream>
#include <string_view>
#include <utility>
#include <vector>

#include "chromlat/input/empty_row.h"
#include "chromlat/input/line_reader.h"
#include "chromlat/input/memory_fit.h"
#include "chromlat/input/number_scan.h"
#include "chromlat/messages/fatal.h"

namespace {

[[noreturn]] void fail_row_lengths(const std::string& path, std::size_t length, std::size_t previous) {
    std::cout << "n is " << length << std::endl;
    std::cout << "s is " << previous << std::endl;
    fail_with_file(path, "has two different size rows...");
}

[[noreturn]] void fail_not_square() { fail("The number of rows and columns is different..."); }

}  // namespace

DistanceMatrix read_matrix_rows(Line_reader& reader, const std::string& path, const Run_shape* shape) {
    DistanceMatrix matrix;
    std::size_t line_count = 0, previous_length = 0, current_length = 0;
    std::string_view line;
    while (reader.next_line(line)) {
        ++line_count;
        // Every accepted row has the length of the one before, so reserving that much
        // gives each row exactly its size; the first row is sized after the fact.
        std::vector<double> row;
        row.reserve(previous_length);
        if (scan_line(line, row).overflowed) {
            fail_with_file(path,
                           "line " + std::to_string(line_count) + " holds a number too large for a double");
        }
        if (row.empty()) fail_empty_row(path, line_count, line);
        current_length = row.size();
        if (line_count > 1 && current_length != previous_length) {
            fail_row_lengths(path, current_length, previous_length);
        }
        // More lines than the first row has numbers can never make the matrix square.
        if (line_count > current_length) fail_not_square();
        if (line_count == 1) {
            row.shrink_to_fit();
            if (shape) check_run_fits_in_memory(path, "columns", *shape, static_cast<double>(current_length));
        }
        matrix.push_back(std::move(row));
        previous_length = current_length;
    }
    fail_on_read_fault(reader, path);
    if (matrix.size() != current_length) fail_not_square();
    return matrix;
}

namespace {

DistanceMatrix read_rows(const std::string& path, const Run_shape* shape) {
    Line_reader reader;
    if (!reader.open(path)) fail_with_file(path, "open error");
    return read_matrix_rows(reader, path, shape);
}

}  // namespace

DistanceMatrix read_correlation2(const std::string& path) {
    return read_within_memory(path, [&] { return read_rows(path, nullptr); });
}

DistanceMatrix read_correlation2_for_run(const std::string& path, const Run_shape& shape) {
    return read_within_memory(path, [&] { return read_rows(path, &shape); });
}
