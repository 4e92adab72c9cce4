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

// A row of the wrong length is most often one whose reading stopped at a token that is no
// number; the first such token is named after the refusal.
struct Stray_token {
    std::string detail;  // empty while every token was a number

    void note(const Line_scan& scan, std::size_t line_number, std::string_view line) {
        if (detail.empty() && scan.stray != std::string_view::npos)
            detail = stray_token_detail(line_number, line, scan.stray);
    }
    std::string lines(const std::string& path) const {
        return detail.empty() ? "" : "\n" + file_message(path, detail);
    }
};

[[noreturn]] void fail_row_lengths(const std::string& path, std::size_t length, std::size_t previous,
                                   const Stray_token& stray) {
    std::cout << "n is " << length << std::endl;
    std::cout << "s is " << previous << std::endl;
    fail(file_message(path, "has two different size rows...") + stray.lines(path));
}

[[noreturn]] void fail_not_square(const std::string& path, const Stray_token& stray) {
    fail("The number of rows and columns is different..." + stray.lines(path));
}

// The numbers of a first row, counted without keeping them, so that a row too long for the
// memory is refused before its numbers are held.
std::size_t count_numbers(std::string_view line) {
    std::size_t count = 0;
    bool in_token = false;
    for (const char c : line) {
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
        if (!blank && !in_token) ++count;
        in_token = !blank;
    }
    return count;
}

}  // namespace

DistanceMatrix read_matrix_rows(Line_reader& reader, const std::string& path, const Run_shape* shape,
                                Stray_tokens strays) {
    DistanceMatrix matrix;
    std::size_t line_count = 0, previous_length = 0, current_length = 0;
    std::string_view line;
    Stray_token stray;
    // A first row too long for the memory is refused once the part of it read is, and in full
    // before its numbers are kept.
    if (shape) {
        reader.before_growth = [&path, shape](std::string_view part) {
            check_run_fits_in_memory(path, "columns or more", *shape,
                                     static_cast<double>(count_numbers(part)));
        };
    }
    while (reader.next_line(line)) {
        ++line_count;
        reader.before_growth = nullptr;
        if (line_count == 1 && shape)
            check_run_fits_in_memory(path, "columns", *shape, static_cast<double>(count_numbers(line)));
        // Every accepted row has the length of the one before, so reserving that much
        // gives each row exactly its size; the first row is sized after the fact.
        std::vector<double> row;
        row.reserve(previous_length);
        const Line_scan scan = scan_line(line, row);
        if (scan.overflowed) {
            fail_with_file(path,
                           "line " + std::to_string(line_count) + " holds a number too large for a double");
        }
        if (row.empty()) fail_empty_row(path, line_count, line);
        stray.note(scan, line_count, line);
        if (strays == Stray_tokens::refused && !stray.detail.empty()) fail_with_file(path, stray.detail);
        current_length = row.size();
        if (line_count > 1 && current_length != previous_length) {
            fail_row_lengths(path, current_length, previous_length, stray);
        }
        // More lines than the first row has numbers can never make the matrix square.
        if (line_count > current_length) fail_not_square(path, stray);
        if (line_count == 1) {
            row.shrink_to_fit();
            if (shape) check_run_fits_in_memory(path, "columns", *shape, static_cast<double>(current_length));
        }
        matrix.push_back(std::move(row));
        previous_length = current_length;
    }
    reader.before_growth = nullptr;
    fail_on_read_fault(reader, path);
    if (matrix.size() != current_length) fail_not_square(path, stray);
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
