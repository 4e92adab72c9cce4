#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Hands out the lines of a file one at a time while holding only a bounded window of it:
// a chunk, grown only when a single line is longer than that, and never beyond what the
// file's size allows.
//
// A line longer than the window is cut after its first byte that no number or blank can
// hold (see number_scan.h): nothing after that byte can change the numbers read from it,
// so the rest of that line is skipped unread into memory. A device that streams such
// bytes without end (/dev/zero) thus yields a line at once instead of filling memory. Runs of
// blanks in a line longer than the window are held as one blank each.
class Byte_stream;

class Line_reader {
public:
    int descriptor = -1;
    std::shared_ptr<Byte_stream> stream;  // when set, the bytes come from it instead
    std::vector<char> buffer;
    std::size_t begin = 0;       // first byte not yet handed out
    std::size_t filled = 0;      // bytes of buffer holding file data
    std::size_t searched = 0;    // bytes from begin known to hold no line feed
    std::size_t size_limit = 0;  // regular file: its size when opened; 0 when unknown
    bool skipping_tail = false;  // the last line handed out was cut; its rest is still unread
    bool at_end = false;
    bool read_failed = false;  // set when a read after a successful open went wrong
    // When set, called with the unfinished line before the window grows to hold more of it, so
    // that a reader may refuse a line whose part already read is too much.
    std::function<void(std::string_view)> before_growth;

    Line_reader() = default;
    Line_reader(const Line_reader&) = delete;
    Line_reader& operator=(const Line_reader&) = delete;
    ~Line_reader();

    // False when path cannot be opened for reading as a file (a directory cannot).
    bool open(const std::string& path);
    // Reads the lines of a stream from where it stands (peeked bytes included).
    void open(std::shared_ptr<Byte_stream> source);
    // The next line without its line feed; false once no character is left. The view
    // stays valid until the next call, and the character after it is always readable:
    // the line feed, a NUL after a last line that has none, or the first byte of the
    // skipped rest of a cut line.
    bool next_line(std::string_view& line);

private:
    void fill();
    std::size_t grown_size() const;
    bool cut_long_line(std::string_view& line);
    bool squeeze_blanks();
    void skip_tail();
};

// Ends the run, naming the file, when reading stopped early: "read error", or what was wrong
// with the stream (corrupt or truncated gzip data).
void fail_on_read_fault(const Line_reader& reader, const std::string& path);
