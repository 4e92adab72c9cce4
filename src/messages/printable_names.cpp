/*
 * Makes names fit for one line of a message by escaping control bytes, cutting long names and
 * joining lists. The cut is made on the raw bytes and the escaping follows, so an escape is never
 * split.
 */
#include "chromlat/messages/printable_names.h"

#include <cstdio>

namespace {

constexpr unsigned char first_printable = 0x20;
constexpr unsigned char delete_byte = 0x7f;
constexpr std::size_t longest_shown_name = 80;  // bytes of a name a message shows whole
constexpr std::size_t shown_name_head = 60;     // and of a longer one, before its length

}  // namespace

std::string printable_name(const std::string& name) {
    std::string text;
    text.reserve(name.size());
    for (const char c : name) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control bytes
        // below 0x20; unsigned, they are copied through unchanged.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            text += "\\\\";
        } else if (c == '\t') {
            text += "\\t";
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\r') {
            text += "\\r";
        } else if (byte < first_printable || byte == delete_byte) {
            // Room for the backslash, the x, two hex digits and the closing null.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            text += escaped;
        } else {
            text += c;
        }
    }
    return text;
}

std::string shown_name(const std::string& name) {
    if (name.size() <= longest_shown_name) return printable_name(name);
    // name[head] is the first byte dropped. While it is a UTF-8 continuation byte the cut moves
    // back: a character on bytes 58 to 60 is left out whole, and 58 bytes are kept.
    std::size_t head = shown_name_head;
    while (head > 0 && (static_cast<unsigned char>(name[head]) & 0xC0) == 0x80) --head;  // inside a character
    return printable_name(name.substr(0, head)) + "... (" + std::to_string(name.size()) + " bytes)";
}

std::string joined_names(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) text += ", ";
        text += shown_name(name);
    }
    return text;
}
