#include "chromlat/input/number_scan.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Formatted input skips every C-locale space; inside a line only these remain.
constexpr auto is_white = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {' ', '\t', '\r', '\v', '\f'}) table[c] = true;
    return table;
}();

// The digit value at p; 10 or more when p holds no digit.
inline unsigned digit_at(const char* p) {
    return static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
}

// Exact powers of ten: a double holds 10^k exactly up to k = 22.
constexpr double exact_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// For the tokens the quick path cannot round correctly; rare in matrix files. strtod
// rounds correctly, underflow included. False when the value exceeds a double.
bool convert_slowly(const char* first, const char* last, double& value) {
    std::string text(*first == '+' ? first + 1 : first, last);
    value = std::strtod(text.c_str(), nullptr);
    return !std::isinf(value);
}

// The exponent after the 'e' at p, moving p past it; 0 with p unchanged when no digit
// follows the 'e' and its optional sign.
inline long exponent_at(const char*& p) {
    const char* e = p + 1;
    bool negative = false;
    if (*e == '+' || *e == '-') negative = *e++ == '-';
    if (digit_at(e) >= 10) return 0;
    long exponent = 0;
    for (unsigned d = digit_at(e); d < 10; d = digit_at(++e)) {
        if (exponent < 100000000) exponent = exponent * 10 + d;
    }
    p = e;
    return negative ? -exponent : exponent;
}

}  // namespace

// No loop checks for the end of the line: the character past it stops them all.
Line_scan scan_line(std::string_view line, std::vector<double>& numbers) {
    Line_scan scan;
    numbers.clear();
    const char* p = line.data();
    const char* const end = line.data() + line.size();
    const auto note_stray = [&](const char* at) {
        if (scan.stray == std::string_view::npos) scan.stray = static_cast<std::size_t>(at - line.data());
    };
    while (true) {
        while (is_white[static_cast<unsigned char>(*p)]) ++p;
        const char* first = p;
        bool negative = false;
        if (*p == '+' || *p == '-') negative = *p++ == '-';
        // Up to 19 digits, leading zeros included, fit the integer exactly.
        std::uint64_t digits = 0;
        const char* integer_from = p;
        for (unsigned d = digit_at(p); d < 10; d = digit_at(++p)) digits = digits * 10 + d;
        long count = p - integer_from, scale = 0;
        if (*p == '.') {
            const char* fraction_from = ++p;
            for (unsigned d = digit_at(p); d < 10; d = digit_at(++p)) digits = digits * 10 + d;
            scale = fraction_from - p;
            count -= scale;
        }
        if (count == 0) {
            if (first < end) note_stray(first);
            return scan;
        }
        if (*p == 'e' || *p == 'E') scale += exponent_at(p);
        // With the digits and the power of ten both exact doubles, one multiplication or
        // division rounds correctly by itself.
        double value;
        if (count <= 19 && digits <= (std::uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
            value = static_cast<double>(static_cast<std::int64_t>(digits));
            value = scale >= 0 ? value * exact_powers[scale] : value / exact_powers[-scale];
            if (negative) value = -value;
        } else if (!convert_slowly(first, p, value)) {
            scan.overflowed = true;
        }
        numbers.push_back(value);
        if (p < end && !is_white[static_cast<unsigned char>(*p)]) note_stray(first);
    }
}
