/*
 * Turns positions in a .hic file into checked numbers, strings and inflated blocks. A cursor
 * carries the bounds of one part; the typed reads go through take, which checks those bounds,
 * refills a window from the file when needed and moves the offset on. A cursor over memory works
 * the same way, so an inflated block is parsed with the same calls as the file itself. Cursors on
 * one Hic_file share its stream, and none relies on where another left it.
 */
#include "chromlat/input/hic_bytes.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "chromlat/messages/fatal.h"

namespace {

constexpr std::int64_t window_bytes = 1 << 16;
constexpr std::size_t inflate_step = 1 << 16;
// Deflate expands at most 1032-fold, so a block can hold no more than this many times its size.
constexpr std::int64_t largest_expansion = 1032;

// Loads at least count bytes, normally a whole window, cut off at the end of the part. The caller
// must have checked that count fits, or the cut would leave fewer bytes than it asked for. With
// 100 bytes left in the part, a 4-byte read loads 100.
void fill_window(Hic_cursor& cursor, std::int64_t count) {
    const std::int64_t length = std::min(std::max(count, window_bytes), cursor.end - cursor.offset);
    cursor.window.resize(static_cast<std::size_t>(length));
    std::ifstream& stream = cursor.file->stream;
    // A stream with its fail bit set ignores seeks, so the flags are cleared first.
    stream.clear();
    stream.seekg(cursor.offset);
    if (!stream.read(reinterpret_cast<char*>(cursor.window.data()), length))
        fail_with_file(cursor.file->path, "read error");
    cursor.window_offset = cursor.offset;
}

// The next count bytes, refused when they pass the end of the part.
const unsigned char* take(Hic_cursor& cursor, std::int64_t count) {
    if (count < 0 || count > cursor.end - cursor.offset)
        fail_hic_corrupt(*cursor.file, cursor.what + " ends before its last field");
    static const unsigned char nothing = 0;
    if (count == 0) return &nothing;
    const unsigned char* at = nullptr;
    if (cursor.bytes) {
        at = cursor.bytes->data() + cursor.offset;
    } else {
        const std::int64_t held = static_cast<std::int64_t>(cursor.window.size());
        // A new cursor has an empty window, so its first read fills it, as does a read after a
        // skip past the window's end. A refill can move the buffer, so a pointer from an earlier
        // take must not be kept.
        if (cursor.offset < cursor.window_offset || cursor.offset + count > cursor.window_offset + held)
            fill_window(cursor, count);
        at = cursor.window.data() + (cursor.offset - cursor.window_offset);
    }
    cursor.offset += count;
    return at;
}

// Puts the value together lowest byte first, so the result does not depend on the machine's byte
// order: the bytes 10 27 00 00 (hex) give 10000. Narrowing to T's width before the copy matters on
// a big-endian machine, where the low bytes of bits come last.
template <class T>
T read_number(Hic_cursor& cursor) {
    const unsigned char* at = take(cursor, sizeof(T));
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < sizeof(T); ++k) bits |= static_cast<std::uint64_t>(at[k]) << (8 * k);
    T value;
    if constexpr (sizeof(T) == 4) {
        const auto narrow = static_cast<std::uint32_t>(bits);
        std::memcpy(&value, &narrow, sizeof(T));
    } else if constexpr (sizeof(T) == 2) {
        const auto narrow = static_cast<std::uint16_t>(bits);
        std::memcpy(&value, &narrow, sizeof(T));
    } else if constexpr (sizeof(T) == 1) {
        const auto narrow = static_cast<std::uint8_t>(bits);
        std::memcpy(&value, &narrow, sizeof(T));
    } else {
        std::memcpy(&value, &bits, sizeof(T));
    }
    return value;
}

}  // namespace

void open_hic_file(Hic_file& file, const std::string& path) {
    file.path = path;
    file.stream.open(path, std::ios::binary);
    if (!file.stream.is_open()) fail_with_file(path, "open error");
    file.stream.seekg(0, std::ios::end);
    file.size = static_cast<std::int64_t>(file.stream.tellg());
    if (file.size < 0) fail_with_file(path, "read error");
}

void fail_hic_corrupt(const Hic_file& file, const std::string& what) {
    fail_with_file(file.path, "is a corrupt .hic file: " + what);
}

Hic_cursor hic_cursor_at(const Hic_file& file, std::int64_t offset, std::int64_t length,
                         const std::string& what) {
    // Any negative length means up to the end. The offset is clamped only so that the subtraction
    // cannot overflow; the next test still refuses a bad one.
    if (length < 0) length = file.size - std::min(std::max<std::int64_t>(offset, 0), file.size);
    if (offset < 0 || offset > file.size || length > file.size - offset)
        fail_hic_corrupt(file, what + " lies outside the file (at " + std::to_string(offset) + ", " +
                                   std::to_string(length) + " bytes, in a file of " +
                                   std::to_string(file.size) + ")");
    Hic_cursor cursor;
    cursor.file = &file;
    cursor.offset = offset;
    cursor.end = offset + length;
    cursor.what = what;
    return cursor;
}

// The cursor keeps a pointer to bytes, so the vector must outlive it and must not shrink
// meanwhile.
Hic_cursor hic_cursor_over(const Hic_file& file, const std::vector<unsigned char>& bytes,
                           const std::string& what) {
    Hic_cursor cursor;
    cursor.file = &file;
    cursor.end = static_cast<std::int64_t>(bytes.size());
    cursor.what = what;
    cursor.bytes = &bytes;
    return cursor;
}

std::int8_t read_i8(Hic_cursor& cursor) { return read_number<std::int8_t>(cursor); }
std::int16_t read_i16(Hic_cursor& cursor) { return read_number<std::int16_t>(cursor); }
std::int32_t read_i32(Hic_cursor& cursor) { return read_number<std::int32_t>(cursor); }
std::int64_t read_i64(Hic_cursor& cursor) { return read_number<std::int64_t>(cursor); }
float read_f32(Hic_cursor& cursor) { return read_number<float>(cursor); }
double read_f64(Hic_cursor& cursor) { return read_number<double>(cursor); }

std::string read_string(Hic_cursor& cursor) {
    std::string text;
    for (;;) {
        const auto c = static_cast<char>(*take(cursor, 1));
        if (c == '\0') return text;
        text += c;
    }
}

void skip_bytes(Hic_cursor& cursor, std::int64_t count, std::int64_t item_bytes) {
    // Dividing what is left keeps count * item_bytes from overflowing: with 40 bytes left and
    // items of 16, at most 2 pass. item_bytes must be above zero.
    if (count < 0 || count > (cursor.end - cursor.offset) / item_bytes)
        fail_hic_corrupt(*cursor.file, cursor.what + " ends before its last field");
    cursor.offset += count * item_bytes;
}

std::int64_t read_count(Hic_cursor& cursor, bool wide, std::int64_t item_bytes, const std::string& name) {
    const std::int64_t count = wide ? read_i64(cursor) : read_i32(cursor);
    if (count < 0 || count > (cursor.end - cursor.offset) / std::max<std::int64_t>(item_bytes, 1))
        fail_hic_corrupt(*cursor.file, cursor.what + " counts " + std::to_string(count) + " " + name +
                                           ", more than its " + std::to_string(cursor.end - cursor.offset) +
                                           " bytes left can hold");
    return count;
}

std::vector<unsigned char> inflate_hic_block(const Hic_file& file, std::int64_t offset, std::int64_t length,
                                             const std::string& what) {
    Hic_cursor cursor = hic_cursor_at(file, offset, length, what);
    const unsigned char* data = take(cursor, length);
    std::vector<unsigned char> out;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) fail_with_file(file.path, "cannot be read: zlib fails to start");
    zs.next_in = const_cast<unsigned char*>(data);
    zs.avail_in = static_cast<uInt>(length);
    int status = Z_OK;
    while (status == Z_OK) {
        const std::size_t used = out.size();
        // Output beyond this limit cannot come from valid data, so the loop stops with status
        // still Z_OK and the block is refused below. For 100 bytes of input the limit is 103264.
        if (static_cast<std::int64_t>(used) > largest_expansion * length + 64) break;
        out.resize(used + inflate_step);
        zs.next_out = out.data() + used;
        zs.avail_out = static_cast<uInt>(inflate_step);
        // Truncated input makes inflate return Z_BUF_ERROR once it can make no progress, which
        // ends the loop without Z_STREAM_END.
        status = inflate(&zs, Z_NO_FLUSH);
        out.resize(used + inflate_step - zs.avail_out);
    }
    inflateEnd(&zs);
    if (status != Z_STREAM_END) fail_hic_corrupt(file, what + " is not whole zlib data");
    return out;
}
