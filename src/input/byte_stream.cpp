/*
 * Hands out an input's bytes in order and inflates them when they begin with gzip's magic bytes.
 * open looks at the head through peek; on a match those raw bytes become the inflater's first
 * input, and from then on read and peek draw on read_inflated instead of read_raw. Bytes that peek
 * fetched wait in pending_, which read empties before it fetches more. A failure is kept in fault
 * and ends the stream, so a caller that gets 0 must look at fault to tell an error from the end.
 */
#include "chromlat/input/byte_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

constexpr std::size_t compressed_chunk_bytes = std::size_t{1} << 16;
constexpr unsigned char gzip_magic[] = {0x1f, 0x8b};
// 15 window bits, and 32 more so that zlib reads the gzip header (or a zlib one) itself.
constexpr int gzip_window_bits = 15 + 32;

const char* const standard_input_name = "-";

}  // namespace

// stream.next_in points into input, so input must keep its buffer as long as compressed bytes are
// left in it.
struct Gzip_inflater {
    z_stream stream{};
    std::vector<unsigned char> input = std::vector<unsigned char>(compressed_chunk_bytes);
    bool in_member = true;  // inside a gzip member, not between two or after the last
    bool padding = false;   // zero bytes after the last member, which gzip itself ignores
    // Set at the end of the raw data or on bad data; read_inflated then returns 0 without reading
    // the descriptor again.
    bool ended = false;
    Gzip_inflater() { inflateInit2(&stream, gzip_window_bits); }
    ~Gzip_inflater() { inflateEnd(&stream); }
};

Byte_stream::Byte_stream() = default;

Byte_stream::~Byte_stream() {
    if (owns_descriptor && descriptor >= 0) ::close(descriptor);
}

bool Byte_stream::open(const std::string& path) {
    if (path == standard_input_name) {
        descriptor = STDIN_FILENO;
    } else {
        descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) return false;
        // Set before the checks below, so that the destructor also closes a descriptor that open
        // turns down, such as a directory's.
        owns_descriptor = true;
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode)) return false;
    regular = S_ISREG(info.st_mode);
    if (regular) file_bytes = static_cast<std::size_t>(info.st_size);
    // Standard input redirected from a file is regular too, but "-" is no path to open again.
    reopenable = regular && path != standard_input_name;
    // inflater_ is still null here, so peek fetches raw bytes; an input of fewer than two bytes is
    // taken as plain.
    const std::string head = peek(sizeof gzip_magic);
    gzip = head.size() == sizeof gzip_magic && std::memcmp(head.data(), gzip_magic, sizeof gzip_magic) == 0;
    if (gzip) {
        // The bytes peeked at are the start of the compressed data.
        inflater_ = std::make_unique<Gzip_inflater>();
        std::memcpy(inflater_->input.data(), pending_.data(), pending_.size());
        inflater_->stream.next_in = inflater_->input.data();
        inflater_->stream.avail_in = static_cast<uInt>(pending_.size());
        // Otherwise read would hand out the magic bytes themselves ahead of the inflated data.
        pending_.clear();
    }
    return true;
}

// May return fewer bytes than asked for. 0 means the end or an error, and only the error sets
// fault.
std::size_t Byte_stream::read_raw(char* into, std::size_t size) {
    while (true) {
        const ssize_t got = ::read(descriptor, into, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno == EINTR) continue;
        fault = std::string("read error: ") + std::strerror(errno);
        return 0;
    }
}

// Inflates until some bytes come out or the data ends; a member that ends early, or bytes that
// are no gzip data, end the stream with a fault.
// Takes the zero bytes of the input at hand; false, with the fault, when another byte follows them.
bool Byte_stream::skip_padding(Gzip_inflater& z) {
    // Stays set across refills, so that zeros running past this buffer are still checked in the
    // next one.
    z.padding = true;
    while (z.stream.avail_in > 0 && *z.stream.next_in == 0) ++z.stream.next_in, --z.stream.avail_in;
    if (z.stream.avail_in == 0) return true;
    fault = "is not valid gzip data (bytes other than zeros after the zeros that end its last member)";
    z.ended = true;
    return false;
}

std::size_t Byte_stream::read_inflated(char* into, std::size_t size) {
    Gzip_inflater& z = *inflater_;
    z.stream.next_out = reinterpret_cast<Bytef*>(into);
    // zlib counts room in 32 bits; a larger request is served in part.
    const uInt room = static_cast<uInt>(std::min<std::size_t>(size, UINT32_MAX));
    z.stream.avail_out = room;
    // inflate can use up input, such as a member's header, without giving any output; returning
    // then would look like the end of the data.
    while (!z.ended && z.stream.avail_out == room) {
        if (z.stream.avail_in == 0) {
            const std::size_t got = read_raw(reinterpret_cast<char*>(z.input.data()), z.input.size());
            if (got == 0) {
                // A read error has already set fault and keeps its own message.
                if (z.in_member && fault.empty()) fault = "is truncated: its gzip data ends in the middle";
                z.ended = true;
                break;
            }
            z.stream.next_in = z.input.data();
            z.stream.avail_in = static_cast<uInt>(got);
        }
        if (!z.in_member && (z.padding || *z.stream.next_in == 0)) {
            if (!skip_padding(z)) break;
            continue;
        }
        if (!z.in_member) {  // another member follows the last
            inflateReset(&z.stream);
            z.in_member = true;
        }
        const int status = inflate(&z.stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            z.in_member = false;
        } else if (status != Z_OK && status != Z_BUF_ERROR) {
            // Bytes inflated before the bad spot are still returned; the next read sees fault and
            // gives 0.
            fault = std::string("is not valid gzip data (") + (z.stream.msg ? z.stream.msg : "corrupt") + ")";
            z.ended = true;
        }
    }
    return room - z.stream.avail_out;
}

std::size_t Byte_stream::read(char* into, std::size_t size) {
    if (size == 0) return 0;
    // Peeked bytes go out before fault is looked at, so data fetched ahead of an error is not
    // lost.
    if (pending_at_ < pending_.size()) {
        const std::size_t count = std::min(size, pending_.size() - pending_at_);
        std::memcpy(into, pending_.data() + pending_at_, count);
        pending_at_ += count;
        return count;
    }
    if (!fault.empty()) return 0;
    return inflater_ ? read_inflated(into, size) : read_raw(into, size);
}

std::string Byte_stream::peek(std::size_t count) {
    std::string head = pending_.substr(pending_at_);
    pending_.clear();
    pending_at_ = 0;
    std::vector<char> chunk;
    while (head.size() < count) {
        chunk.resize(std::min(count - head.size(), compressed_chunk_bytes));
        const std::size_t got = inflater_ ? read_inflated(chunk.data(), chunk.size())
                                          : (fault.empty() ? read_raw(chunk.data(), chunk.size()) : 0);
        if (got == 0) break;
        head.append(chunk.data(), got);
    }
    // Keeps the whole head even when it is longer than count: a short peek after a long one drops
    // nothing.
    pending_ = head;
    return head.substr(0, std::min(count, head.size()));
}

std::shared_ptr<Byte_stream> open_input_stream(const std::string& path) {
    static std::mutex guard;
    static std::map<std::string, std::shared_ptr<Byte_stream>> read_once;
    const std::lock_guard<std::mutex> hold(guard);
    if (const auto kept = read_once.find(path); kept != read_once.end()) return kept->second;
    auto stream = std::make_shared<Byte_stream>();
    if (!stream->open(path)) return nullptr;
    // Stored only once open has succeeded, so a failed path is tried afresh on the next call. The
    // lock covers this table, not the reading of a shared stream.
    if (!stream->reopenable) read_once[path] = stream;
    return stream;
}
