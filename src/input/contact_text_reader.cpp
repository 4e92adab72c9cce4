#include "input/contact_text_reader.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <vector>

#include "input/empty_row.h"
#include "input/line_reader.h"
#include "input/memory_fit.h"
#include "input/number_scan.h"
#include "input/read_correlation2.h"
#include "messages/fatal.h"

namespace {

constexpr std::size_t pair_fields = 3;
constexpr std::size_t lines_of_a_square_of_pairs = 3;
constexpr double bin_limit = 2147483648.0;  // 2^31

std::string on_line(std::size_t line, const std::string& text) {
    return "line " + std::to_string(line) + " " + text;
}

struct Pair_record {
    std::size_t bin1, bin2;
    double count;
};

Pair_record check_pair(const std::string& path, std::size_t line_number, const std::vector<double>& numbers) {
    if (numbers.size() != pair_fields) {
        fail_with_file(path,
                       on_line(line_number, "holds " + std::to_string(numbers.size()) +
                                                " numbers; a line of the pair form is bin1 bin2 count"));
    }
    for (std::size_t k = 0; k < 2; ++k) {
        const double bin = numbers[k];
        if (!(bin >= 0.0) || bin >= bin_limit || bin != std::floor(bin))
            fail_with_file(path,
                           on_line(line_number, "names a bin that is not a whole number from 0 to 2^31 - 1"));
    }
    if (!(numbers[2] >= 0.0)) fail_with_file(path, on_line(line_number, "holds a negative count"));
    return Pair_record{static_cast<std::size_t>(numbers[0]), static_cast<std::size_t>(numbers[1]),
                       numbers[2]};
}

Contact_matrix read_pairs(const std::string& path) {
    Line_reader reader;
    if (!reader.open(path)) fail_with_file(path, "open error");
    std::vector<Pair_record> records;
    std::vector<double> numbers;
    std::string_view line;
    std::size_t largest = 0;
    while (reader.next_line(line)) {
        const std::size_t line_number = records.size() + 1;
        if (scan_line(line, numbers).overflowed)
            fail_with_file(path, on_line(line_number, "holds a number too large for a double"));
        if (numbers.empty()) fail_empty_row(path, line_number, line);
        records.push_back(check_pair(path, line_number, numbers));
        largest = std::max({largest, records.back().bin1, records.back().bin2});
    }
    if (reader.read_failed) fail_with_file(path, "read error");
    check_matrix_fits_in_memory(path, static_cast<double>(largest) + 1.0, contact_run_matrix_copies);
    Contact_matrix matrix = make_contact_matrix(largest + 1);
    for (const Pair_record& record : records) {
        matrix.at(record.bin1, record.bin2) += record.count;
        if (record.bin1 != record.bin2) matrix.at(record.bin2, record.bin1) += record.count;
    }
    return matrix;
}

Contact_matrix read_dense(const std::string& path) {
    const DistanceMatrix rows = read_correlation2(path);
    check_matrix_fits_in_memory(path, static_cast<double>(rows.size()), contact_run_matrix_copies);
    Contact_matrix matrix = make_contact_matrix(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t j = 0; j < rows.size(); ++j) {
            if (!(rows[i][j] >= 0.0)) fail_with_file(path, on_line(i + 1, "holds a negative count"));
            matrix.at(i, j) = 0.5 * (rows[i][j] + rows[j][i]);
        }
    }
    return matrix;
}

}  // namespace

Contact_text_form detect_contact_text_form(const std::string& path) {
    Line_reader reader;
    if (!reader.open(path)) fail_with_file(path, "open error");
    std::vector<double> numbers;
    std::string_view line;
    std::size_t line_count = 0;
    std::size_t first_count = 0;
    while (reader.next_line(line)) {
        if (++line_count == 1) {
            scan_line(line, numbers);
            first_count = numbers.size();
            if (first_count != pair_fields) return Contact_text_form::dense;
        }
        if (line_count > lines_of_a_square_of_pairs) return Contact_text_form::pairs;
    }
    return line_count == lines_of_a_square_of_pairs || first_count != pair_fields ? Contact_text_form::dense
                                                                                  : Contact_text_form::pairs;
}

Contact_matrix read_contact_text(const std::string& path) {
    return read_within_memory(path, [&] {
        return detect_contact_text_form(path) == Contact_text_form::pairs ? read_pairs(path)
                                                                          : read_dense(path);
    });
}
