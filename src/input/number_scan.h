#pragma once

#include <string_view>
#include <vector>

// The numbers of one line of an input file: an optional sign, digits with at most one
// decimal point, an optional exponent (e or E, optional sign, digits), each the longest
// such prefix after white space. Scanning stops at the end of the line or where no number
// begins; the rest of the line is ignored. There is no inf, nan or hexadecimal form.
//
// A number beyond the range of a double is stored as an infinity of its sign; the result
// then says so. One too small for a double reads as the nearest double (0 or subnormal).
struct Line_scan {
    bool overflowed = false;  // some number was too large in magnitude for a double
    // Where the first token of the line that is not one number begins ("0x10", "1.2.3", "inf",
    // "1e"): a number run into what follows it without a blank, or text where the scan stopped;
    // npos when there is none. The numbers are read as above all the same.
    std::size_t stray = std::string_view::npos;
};

// Replaces the contents of numbers with the numbers of line. The character just past the
// line must be readable and must not continue a number: a line feed, or the NUL that
// Line_reader puts after a last line that has none.
Line_scan scan_line(std::string_view line, std::vector<double>& numbers);
