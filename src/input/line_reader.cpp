#include "input/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr std::size_t chunk_bytes = std::size_t{1} << 20;
constexpr std::size_t small_buffer_bytes = 4096;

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
    buffer.assign(small ? std::max(file_bytes + 1, small_buffer_bytes) : chunk_bytes, '\0');
    return true;
}

// Moves the unfinished line to the front and reads more behind it; the buffer doubles
// only when the unfinished line already fills it.
void Line_reader::fill() {
    if (begin > 0) {
        std::memmove(buffer.data(), buffer.data() + begin, filled - begin);
        filled -= begin;
        begin = 0;
    }
    // One byte stays free behind the data for the terminator.
    if (filled + 1 == buffer.size()) buffer.resize(buffer.size() * 2);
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

bool Line_reader::next_line(std::string_view& line) {
    if (descriptor < 0) return false;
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
            if (available == 0) return false;
            line = std::string_view(start, available);
            begin = filled;
            searched = 0;
            return true;
        }
        fill();
    }
}
