/*
 * Decodes a run of elements from a chunked one-dimensional HDF5 dataset without going through the
 * library's own filter pipeline. chunk_layout_of must come first: it gives a layout only for the
 * filter and type combinations that the decoding below can undo. With that layout,
 * read_chunked_slab fetches the raw chunks on the calling thread, then decodes them in shares over
 * threads, each share writing its own part of values. After a false return values may be partly
 * filled and must be read again.
 */
#include "chromlat/input/cooler_chunks.h"

#include <hdf5.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <type_traits>

#include "chromlat/ensemble/run_pool.h"

static_assert(std::is_same_v<hid_t, std::int64_t>, "cooler_chunks.h passes HDF5 identifiers as int64");

namespace {

// Chunks handed to a thread at a time.
constexpr std::size_t chunks_per_share = 32;

// Larger chunks, or stored chunks larger than deflate makes of their bytes, are left to the library
// and its checks: a corrupt header may claim any size.
constexpr std::uint64_t largest_chunk_bytes = std::uint64_t{64} << 20;

// The product cannot overflow for a layout from chunk_layout_of, which bounds it by
// largest_chunk_bytes.
std::uint64_t chunk_bytes(const Chunk_layout& layout) { return layout.elements * layout.element_size; }

// Checked before a buffer is sized from the stored length. For 65536 plain bytes, a deflated chunk
// may take up to 65536 + 1024 + 64 = 66624; an unfiltered one must take exactly 65536.
bool stored_size_plausible(const Chunk_layout& layout, hsize_t stored) {
    const std::uint64_t plain = chunk_bytes(layout);
    return stored > 0 && (layout.deflated ? stored <= plain + plain / 64 + 64 : stored == plain);
}

// Accepts no filter, deflate alone, or shuffle followed by deflate, the order decode_chunk
// reverses. Shuffle alone or deflate first falls through to false.
bool filters_known(hid_t plist, Chunk_layout& layout) {
    const int filters = H5Pget_nfilters(plist);
    if (filters < 0 || filters > 2) return false;
    for (int k = 0; k < filters; ++k) {
        unsigned flags = 0;
        std::size_t values = 0;
        const H5Z_filter_t filter =
            H5Pget_filter2(plist, static_cast<unsigned>(k), &flags, &values, nullptr, 0, nullptr, nullptr);
        if (filter == H5Z_FILTER_SHUFFLE && k == 0 && filters == 2) {
            layout.shuffled = true;
        } else if (filter == H5Z_FILTER_DEFLATE && k == filters - 1) {
            layout.deflated = true;
        } else {
            return false;
        }
    }
    return true;
}

bool element_type_known(hid_t dataset, Chunk_layout& layout) {
    const hid_t type = H5Dget_type(dataset);
    if (type < 0) return false;
    bool known = true;
    // H5Tequal returns a negative value on error, so only a positive result counts as a match.
    if (H5Tequal(type, H5T_STD_I64LE) > 0) {
        layout.element_size = 8;
    } else if (H5Tequal(type, H5T_STD_I32LE) > 0) {
        layout.element_size = 4;
    } else if (H5Tequal(type, H5T_IEEE_F64LE) > 0) {
        layout.element_size = 8;
        layout.floating = true;
    } else {
        known = false;
    }
    H5Tclose(type);
    return known;
}

// The element at index of a decoded chunk, as H5Dread would convert it.
template <class T>
T element_at(const unsigned char* chunk, const Chunk_layout& layout, std::size_t index) {
    const unsigned char* at = chunk + index * layout.element_size;
    // Tested before the width, since doubles and 64-bit integers are both 8 bytes wide.
    if (layout.floating) {
        double value;
        std::memcpy(&value, at, sizeof value);
        return static_cast<T>(value);
    }
    if (layout.element_size == 4) {
        std::int32_t value;
        std::memcpy(&value, at, sizeof value);
        return static_cast<T>(value);
    }
    std::int64_t value;
    std::memcpy(&value, at, sizeof value);
    return static_cast<T>(value);
}

// Undoes the filters of one chunk's stored bytes into decoded (elements x element_size bytes).
bool decode_chunk(const std::vector<unsigned char>& stored, const Chunk_layout& layout,
                  std::vector<unsigned char>& inflated, std::vector<unsigned char>& decoded) {
    const std::size_t bytes = static_cast<std::size_t>(chunk_bytes(layout));
    const std::vector<unsigned char>* plain = &stored;
    if (layout.deflated) {
        inflated.resize(bytes);
        // uncompress takes the buffer's capacity in length and leaves the bytes produced there. A
        // stream that ends early still gives Z_OK, so the length is compared as well.
        uLongf length = static_cast<uLongf>(bytes);
        if (uncompress(inflated.data(), &length, stored.data(), static_cast<uLong>(stored.size())) != Z_OK ||
            length != bytes)
            return false;
        plain = &inflated;
    }
    if (plain->size() != bytes) return false;
    if (!layout.shuffled) {
        decoded = *plain;
        return true;
    }
    decoded.resize(bytes);
    const std::size_t count = static_cast<std::size_t>(layout.elements), width = layout.element_size;
    // Shuffling stores byte 0 of every element, then byte 1, and so on. With 3 elements of width
    // 4, byte 1 of element 2 is at 1 * 3 + 2 = 5 and returns to 2 * 4 + 1 = 9.
    for (std::size_t b = 0; b < width; ++b)
        for (std::size_t i = 0; i < count; ++i) decoded[i * width + b] = (*plain)[b * count + i];
    return true;
}

// The stored bytes of chunk k, read one after the other (the library is not called from threads).
bool read_stored_chunks(hid_t dataset, const Chunk_layout& layout, hsize_t first_chunk, hsize_t chunks,
                        std::vector<std::vector<unsigned char>>& stored) {
    stored.resize(static_cast<std::size_t>(chunks));
    for (hsize_t k = 0; k < chunks; ++k) {
        // The library addresses a chunk by its first element, not its number: chunk 3 of
        // 1000-element chunks is at 3000.
        hsize_t offset = (first_chunk + k) * layout.elements;
        hsize_t bytes = 0;
        std::uint32_t skipped = 0;
        if (H5Dget_chunk_storage_size(dataset, &offset, &bytes) < 0 || !stored_size_plausible(layout, bytes))
            return false;
        stored[k].resize(static_cast<std::size_t>(bytes));
        // A nonzero mask means some filter was not applied to this chunk, so undoing the layout's
        // filters would be wrong.
        if (H5Dread_chunk(dataset, H5P_DEFAULT, &offset, &skipped, stored[k].data()) < 0 || skipped != 0)
            return false;
    }
    return true;
}

template <class T>
bool read_slab(hid_t dataset, const Chunk_layout& layout, hsize_t first, hsize_t count,
               std::vector<T>& values, int threads) {
    values.resize(static_cast<std::size_t>(count));
    if (count == 0) return true;
    // With 1000 elements per chunk, first 2500 and count 1000 need chunks 2 and 3, which fill
    // values 0 to 499 and 500 to 999. A count of 0 has to return earlier, or the last index would
    // fall before first.
    const hsize_t first_chunk = first / layout.elements, last_chunk = (first + count - 1) / layout.elements;
    std::vector<std::vector<unsigned char>> stored;
    if (!read_stored_chunks(dataset, layout, first_chunk, last_chunk - first_chunk + 1, stored)) return false;
    std::atomic<bool> failed{false};
    // Shares write disjoint elements of values, so only the failed flag needs to be atomic. The
    // lambda refers to locals here, so every share must end before this call returns.
    run_in_shares(stored.size(), chunks_per_share, threads, [&](std::size_t begin, std::size_t end) {
        std::vector<unsigned char> inflated, decoded;
        for (std::size_t k = begin; k < end; ++k) {
            if (failed.load() || !decode_chunk(stored[k], layout, inflated, decoded)) {
                failed.store(true);
                return;
            }
            const hsize_t chunk_start = (first_chunk + k) * layout.elements;
            // The outer chunks may reach beyond the slab, so each is clipped to it.
            const hsize_t from = std::max(first, chunk_start);
            const hsize_t to = std::min(first + count, chunk_start + layout.elements);
            for (hsize_t e = from; e < to; ++e)
                values[static_cast<std::size_t>(e - first)] =
                    element_at<T>(decoded.data(), layout, static_cast<std::size_t>(e - chunk_start));
        }
    });
    return !failed.load();
}

}  // namespace

std::optional<Chunk_layout> chunk_layout_of(std::int64_t dataset) {
    // element_at copies the file's little-endian bytes unchanged.
    if constexpr (std::endian::native != std::endian::little) return std::nullopt;
    const hid_t plist = H5Dget_create_plist(dataset);
    if (plist < 0) return std::nullopt;
    Chunk_layout layout;
    hsize_t chunk = 0;
    const bool known = H5Pget_layout(plist) == H5D_CHUNKED && H5Pget_chunk(plist, 1, &chunk) == 1 &&
                       chunk > 0 && filters_known(plist, layout) && element_type_known(dataset, layout);
    H5Pclose(plist);
    if (!known) return std::nullopt;
    layout.elements = chunk;
    // Dividing the limit avoids a product that a huge claimed chunk could wrap. It needs the
    // element_size set by element_type_known; for 8-byte elements it allows 8388608 per chunk.
    if (chunk > largest_chunk_bytes / layout.element_size) return std::nullopt;
    return layout;
}

bool read_chunked_slab(std::int64_t dataset, const Chunk_layout& layout, std::uint64_t first,
                       std::uint64_t count, std::vector<std::int64_t>& values, int threads) {
    if (layout.floating) return false;  // the library's conversion of doubles to integers stays its own
    return read_slab(dataset, layout, first, count, values, threads);
}

bool read_chunked_slab(std::int64_t dataset, const Chunk_layout& layout, std::uint64_t first,
                       std::uint64_t count, std::vector<double>& values, int threads) {
    return read_slab(dataset, layout, first, count, values, threads);
}
