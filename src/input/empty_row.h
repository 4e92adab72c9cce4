#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What a line that yields no number begins with, as the second line of the empty-row
// refusal: "line N is blank", "line N begins with a UTF-8 byte-order mark ..." or
// "line N begins with "nan", which is not a number".
std::string empty_row_detail(std::size_t line_number, std::string_view line);

// Ends the run with "File :< path >has an empty row" and the detail line, exit status 1.
[[noreturn]] void fail_empty_row(const std::string& path, std::size_t line_number, std::string_view line);

// The token of line that begins at at, which is not one number, for a message:
// "line N holds "0x10", which is not a number" (cut after 20 bytes, other bytes escaped).
std::string stray_token_detail(std::size_t line_number, std::string_view line, std::size_t at);
