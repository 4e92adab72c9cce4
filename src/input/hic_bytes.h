#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// The bytes of a .hic file as its reader takes them: little-endian numbers and NUL-ended
// strings read from a position, each checked against the file's size, so that no offset or count
// a header holds can read past the file or make memory grow beyond what the file itself holds.
// Every fault ends the process with a message naming the file and what was being read.

struct Hic_file {
    std::string path;              // for messages
    mutable std::ifstream stream;  // read from by const readers: positions are set at every read
    std::int64_t size = 0;
};

// Opens path; ends the process with "open error" when it cannot.
void open_hic_file(Hic_file& file, const std::string& path);

[[noreturn]] void fail_hic_corrupt(const Hic_file& file, const std::string& what);

// A run of bytes of the file, read from offset on in windows, or bytes already in memory (an
// inflated block); `what` names the part for messages.
struct Hic_cursor {
    const Hic_file* file = nullptr;
    std::int64_t offset = 0;  // of the next byte, in the file (or in bytes)
    std::int64_t end = 0;     // no byte at or beyond this one is read
    std::string what;
    const std::vector<unsigned char>* bytes = nullptr;  // in memory instead of the file
    std::vector<unsigned char> window;
    std::int64_t window_offset = 0;
};

// A cursor over [offset, offset + length) of the file, refused when that is not inside it;
// length to_the_end: to the end of the file.
constexpr std::int64_t to_the_end = INT64_MIN;
Hic_cursor hic_cursor_at(const Hic_file& file, std::int64_t offset, std::int64_t length,
                         const std::string& what);

// A cursor over inflated bytes.
Hic_cursor hic_cursor_over(const Hic_file& file, const std::vector<unsigned char>& bytes,
                           const std::string& what);

std::int8_t read_i8(Hic_cursor& cursor);
std::int16_t read_i16(Hic_cursor& cursor);
std::int32_t read_i32(Hic_cursor& cursor);
std::int64_t read_i64(Hic_cursor& cursor);
float read_f32(Hic_cursor& cursor);
double read_f64(Hic_cursor& cursor);
std::string read_string(Hic_cursor& cursor);
// Passes over count items of item_bytes each, refused when they do not fit.
void skip_bytes(Hic_cursor& cursor, std::int64_t count, std::int64_t item_bytes);
// A count read as a 32-bit (or 64-bit) number, refused when negative or when that many items of
// at least item_bytes each cannot fit in what is left.
std::int64_t read_count(Hic_cursor& cursor, bool wide, std::int64_t item_bytes, const std::string& name);

// The zlib data of [offset, offset + length) of the file, inflated; refused when it is not
// whole zlib data.
std::vector<unsigned char> inflate_hic_block(const Hic_file& file, std::int64_t offset, std::int64_t length,
                                             const std::string& what);
