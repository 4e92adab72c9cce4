/*
 * Builds the messages that tell a user why a line of a numeric text file gave no number. The
 * detail functions only return text, and the failing function joins a headline and one detail and
 * ends the run. None of them parses numbers, so the caller must already know that the line or
 * token is not one.
 */
#include "chromlat/input/empty_row.h"

#include <algorithm>
#include <cstdio>

#include "chromlat/messages/fatal.h"
#include "chromlat/messages/printable_names.h"

namespace {

// The carriage return counts as blank, so an empty line from a file with CRLF endings is reported
// as blank and not as beginning with byte 0x0D.
constexpr std::string_view blanks = " \t\r\v\f";
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
constexpr std::size_t shown_token_bytes = 20;

// The leading visible ASCII characters of text, at most shown_token_bytes of them.
std::string_view visible_prefix(std::string_view text) {
    std::size_t length = 0;
    while (length < text.size() && length < shown_token_bytes) {
        unsigned char c = static_cast<unsigned char>(text[length]);
        if (c < 0x21 || c > 0x7E) break;
        ++length;
    }
    return text.substr(0, length);
}

// The unsigned parameter matters: a negative char would be widened to int with its sign and print
// as FFFFFFEF instead of EF.
std::string byte_text(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

}  // namespace

std::string empty_row_detail(std::size_t line_number, std::string_view line) {
    const std::string where = "line " + std::to_string(line_number);
    std::size_t first = line.find_first_not_of(blanks);
    if (first == std::string_view::npos) return where + " is blank";
    std::string_view rest = line.substr(first);
    // This test must come before the visible prefix is taken, since 0xEF is not visible ASCII and
    // the mark would otherwise be reported as a plain odd byte.
    if (rest.substr(0, byte_order_mark.size()) == byte_order_mark) {
        return where + " begins with a UTF-8 byte-order mark; save the file without it";
    }
    std::string_view token = visible_prefix(rest);
    if (token.empty()) {
        return where + " begins with the byte " + byte_text(static_cast<unsigned char>(rest.front())) +
               ", which is not a number";
    }
    return where + " begins with \"" + std::string(token) + "\", which is not a number";
}

void fail_empty_row(const std::string& path, std::size_t line_number, std::string_view line) {
    fail(file_message(path, "has an empty row") + "\n" +
         file_message(path, empty_row_detail(line_number, line)));
}

std::string stray_token_detail(std::size_t line_number, std::string_view line, std::size_t at) {
    // substr throws when its start lies past the end, so at is clamped and an offset too large
    // gives an empty token.
    const std::string_view rest = line.substr(std::min(at, line.size()));
    const std::string_view token = rest.substr(0, std::min(rest.find_first_of(blanks), shown_token_bytes));
    return "line " + std::to_string(line_number) + " holds \"" + printable_name(std::string(token)) +
           "\", which is not a number";
}
