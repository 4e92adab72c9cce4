#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// How the chunks of a one-dimensional dataset are stored, when this reader can decode them itself:
// deflated (optionally shuffled first, as cooler writes them) or not filtered at all, elements of a
// little-endian integer of 4 or 8 bytes or a little-endian double. The HDF5 library inflates the
// chunks of a read one after the other; read raw, they are inflated over threads instead.
struct Chunk_layout {
    std::uint64_t elements = 0;    // per chunk
    std::size_t element_size = 0;  // bytes, in the file
    bool shuffled = false;
    bool deflated = false;
    bool floating = false;  // a double; otherwise a signed integer
};

// The layout of dataset's chunks (an HDF5 dataset identifier, hid_t), or none when the reader
// leaves them to the library. The header leaves HDF5's own header to the files that read with it.
std::optional<Chunk_layout> chunk_layout_of(std::int64_t dataset);

// Elements [first, first + count) of the dataset into values, converted as H5Dread converts them
// to int64 or double, the chunks inflated on up to `threads` threads. False when some chunk
// cannot be decoded here (not allocated, a filter skipped, a stream that does not inflate to the
// chunk's size): the caller then reads the slab with the library, which says what is wrong.
bool read_chunked_slab(std::int64_t dataset, const Chunk_layout& layout, std::uint64_t first,
                       std::uint64_t count, std::vector<std::int64_t>& values, int threads);
bool read_chunked_slab(std::int64_t dataset, const Chunk_layout& layout, std::uint64_t first,
                       std::uint64_t count, std::vector<double>& values, int threads);
