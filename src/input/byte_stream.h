#pragma once

#include <cstddef>
#include <memory>
#include <string>

// The bytes of an input from its start: a file, standard input ("-"), a pipe or a device,
// read once and in order. Data that begins with gzip's magic bytes (1f 8b) is inflated on the
// way, member after member. A look at the head (peek) is kept and handed out again, so that
// telling the form of an input does not use up a pipe.
struct Gzip_inflater;  // zlib's state, apart so that this header needs no zlib

class Byte_stream {
public:
    int descriptor = -1;
    bool owns_descriptor = false;
    bool regular = false;        // a regular file
    bool reopenable = false;     // a regular file named by its path, which other readers may open again
    std::size_t file_bytes = 0;  // of a regular file, as opened
    bool gzip = false;
    std::string fault;  // why reading stopped early (a read error, corrupt or truncated gzip data)

    Byte_stream();
    Byte_stream(const Byte_stream&) = delete;
    Byte_stream& operator=(const Byte_stream&) = delete;
    ~Byte_stream();

    // False when the path cannot be opened for reading (a directory cannot).
    bool open(const std::string& path);
    // Up to size bytes into into; 0 only at the end of the data (or after a fault).
    std::size_t read(char* into, std::size_t size);
    // The first count bytes still to come (fewer at the end), which read then hands out again.
    std::string peek(std::size_t count);

private:
    std::size_t read_raw(char* into, std::size_t size);
    std::size_t read_inflated(char* into, std::size_t size);
    bool skip_padding(Gzip_inflater& inflater);

    std::string pending_;  // bytes looked at by peek and not yet read again
    std::size_t pending_at_ = 0;
    std::unique_ptr<Gzip_inflater> inflater_;
};

// The stream of a -contacts path. Standard input and pipes can be read only once, so the one
// stream of such a path is kept for the whole process and every call returns it, the probe of
// its form and its reading alike; a regular file is opened afresh on each call. Null when the
// path cannot be opened.
std::shared_ptr<Byte_stream> open_input_stream(const std::string& path);
