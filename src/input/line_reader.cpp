#include "chromlat/input/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "chromlat/input/byte_stream.h"
#include "chromlat/messages/fatal.h"

namespace {

constexpr std::size_t chunk_bytes = std::size_t{1} << 20;
constexpr std::size_t small_buffer_bytes = 4096;
constexpr std::size_t squeeze_share = 4;  // a squeeze must free this share of the buffer

// The bytes a number or the blanks between numbers can consist of; scanning a line stops
// at the first byte outside them.
constexpr auto may_continue_numbers = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : std::string_view("0123456789+-.eE \t\r\v\f")) table[c] = true;
    return table;
}();

}  // namespace

Line_reader::~Line_reader() {
    if (descriptor >= 0) ::close(descriptor);
}

bool Line_reader::open(const std::string& path) {
    descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(descriptor);
        descriptor = -1;
        return false;
    }
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    // A small file needs no full chunk; one that reports no size may still hold data.
    std::size_t file_bytes = static_cast<std::size_t>(info.st_size);
    bool small = S_ISREG(info.st_mode) && file_bytes < chunk_bytes;
    if (S_ISREG(info.st_mode)) size_limit = file_bytes;
    buffer.assign(small ? std::max(file_bytes + 1, small_buffer_bytes) : chunk_bytes, '\0');
    return true;
}

void Line_reader::open(std::shared_ptr<Byte_stream> source) {
    stream = std::move(source);
    const bool sized = stream->regular && !stream->gzip;
    if (sized) size_limit = stream->file_bytes;
    const bool small = sized && stream->file_bytes < chunk_bytes;
    buffer.assign(small ? std::max(stream->file_bytes + 1, small_buffer_bytes) : chunk_bytes, '\0');
}

// Doubling, except that a line of a regular file needs no more room than the file has
// bytes; a file that grew since it was opened goes on growing by chunks.
std::size_t Line_reader::grown_size() const {
    std::size_t doubled = buffer.size() * 2;
    if (size_limit == 0) return doubled;
    return std::min(doubled, std::max(size_limit + 1, buffer.size() + chunk_bytes));
}

// Moves the unfinished line to the front and reads more behind it; the buffer grows only
// when the unfinished line already fills it.
void Line_reader::fill() {
    if (begin > 0) {
        std::memmove(buffer.data(), buffer.data() + begin, filled - begin);
        filled -= begin;
        begin = 0;
    }
    // One byte stays free behind the data for the terminator.
    if (filled + 1 == buffer.size() && !squeeze_blanks()) {
        if (before_growth) before_growth(std::string_view(buffer.data(), filled));
        buffer.resize(grown_size());
    }
    if (stream) {
        const std::size_t got = stream->read(buffer.data() + filled, buffer.size() - 1 - filled);
        filled += got;
        if (got == 0) {
            at_end = true;
            read_failed = !stream->fault.empty();
        }
        buffer[filled] = '\0';
        return;
    }
    while (true) {
        ssize_t got = ::read(descriptor, buffer.data() + filled, buffer.size() - 1 - filled);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
            break;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) read_failed = true;
        at_end = true;
        break;
    }
    buffer[filled] = '\0';
}

// Runs of blanks in an unfinished line that fills the buffer become one blank each, which
// changes neither its numbers nor its fields; true when that freed room enough to read on without
// growing, so that a line of blanks holds a window, not its length.
bool Line_reader::squeeze_blanks() {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    std::size_t kept = 0;
    for (std::size_t k = 0; k < filled; ++k) {
        if (blank(buffer[k]) && kept > 0 && buffer[kept - 1] == ' ') continue;
        buffer[kept++] = blank(buffer[k]) ? ' ' : buffer[k];
    }
    const bool roomy = filled - kept >= buffer.size() / squeeze_share;
    filled = kept;
    searched = 0;
    buffer[filled] = '\0';
    return roomy;
}

// An unfinished line that fills the whole buffer is handed out up to its first byte that
// ends every number scan, when it has one; false when it has none.
bool Line_reader::cut_long_line(std::string_view& line) {
    if (begin != 0 || filled + 1 != buffer.size()) return false;
    const char* start = buffer.data();
    const char* stop = std::find_if(
        start, start + filled, [](char c) { return !may_continue_numbers[static_cast<unsigned char>(c)]; });
    if (stop == start + filled) return false;
    std::size_t length = static_cast<std::size_t>(stop - start) + 1;
    line = std::string_view(start, length);
    begin = length;
    searched = 0;
    skipping_tail = true;
    return true;
}

// Drops the rest of a cut line, up to and with its line feed, reading chunk by chunk.
void Line_reader::skip_tail() {
    while (true) {
        const void* feed = std::memchr(buffer.data() + begin, '\n', filled - begin);
        if (feed != nullptr) {
            begin = static_cast<std::size_t>(static_cast<const char*>(feed) - buffer.data()) + 1;
            break;
        }
        begin = filled;
        if (at_end) break;
        fill();
    }
    skipping_tail = false;
    searched = 0;
}

bool Line_reader::next_line(std::string_view& line) {
    if (descriptor < 0 && !stream) return false;
    if (skipping_tail) skip_tail();
    while (true) {
        const char* start = buffer.data() + begin;
        std::size_t available = filled - begin;
        const void* feed = std::memchr(start + searched, '\n', available - searched);
        if (feed != nullptr) {
            std::size_t length = static_cast<std::size_t>(static_cast<const char*>(feed) - start);
            line = std::string_view(start, length);
            begin += length + 1;
            searched = 0;
            return true;
        }
        searched = available;
        if (at_end) {
            // The bytes before a fault of a stream (truncated gzip data) end in no whole line.
            if (available == 0 || (stream && read_failed)) return false;
            line = std::string_view(start, available);
            begin = filled;
            searched = 0;
            return true;
        }
        if (cut_long_line(line)) return true;
        fill();
    }
}

void fail_on_read_fault(const Line_reader& reader, const std::string& path) {
    if (!reader.read_failed) return;
    const bool told = reader.stream && !reader.stream->fault.empty();
    fail_with_file(path, told ? reader.stream->fault : "read error");
}
