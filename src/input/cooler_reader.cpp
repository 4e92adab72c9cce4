#include "input/cooler_reader.h"

#include <hdf5.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <utility>
#include <vector>

#include "input/memory_fit.h"
#include "messages/fatal.h"

namespace {

constexpr char hdf5_signature[] = "\211HDF\r\n\032\n";
constexpr std::size_t hdf5_signature_size = 8;
constexpr hsize_t pixel_chunk = 1 << 20;  // pixels read per call, to keep memory bounded
const std::string resolutions_group = "/resolutions";

// Owns one HDF5 identifier and closes it with the function of its kind.
class H5_handle {
public:
    H5_handle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
    H5_handle(const H5_handle&) = delete;
    H5_handle& operator=(const H5_handle&) = delete;
    H5_handle(H5_handle&& other) noexcept : id_(std::exchange(other.id_, -1)), close_(other.close_) {}
    H5_handle& operator=(H5_handle&&) = delete;
    ~H5_handle() {
        if (id_ >= 0) close_(id_);
    }
    hid_t get() const { return id_; }
    bool valid() const { return id_ >= 0; }

private:
    hid_t id_;
    herr_t (*close_)(hid_t);
};

struct Cooler_file {
    std::string path;  // for messages
    hid_t group;       // the cooler's root group
};

[[noreturn]] void fail_corrupt(const Cooler_file& cooler, const std::string& what) {
    fail_with_file(cooler.path, "is corrupt: " + what);
}

// Whether every component of path exists below location, so that H5Lexists never sees a
// missing intermediate group.
bool has_link(hid_t location, const std::string& path) {
    std::string prefix;
    std::size_t begin = path.front() == '/' ? 1 : 0;
    if (begin == 1) prefix = "/";
    while (begin < path.size()) {
        std::size_t end = path.find('/', begin);
        if (end == std::string::npos) end = path.size();
        prefix += path.substr(begin, end - begin);
        if (H5Lexists(location, prefix.c_str(), H5P_DEFAULT) <= 0) return false;
        prefix += "/";
        begin = end + 1;
    }
    return true;
}

// The length of a one-dimensional dataset; ends the process when it is not one.
hsize_t dataset_length(const Cooler_file& cooler, hid_t dataset, const std::string& name) {
    H5_handle space(H5Dget_space(dataset), H5Sclose);
    hsize_t length = 0;
    if (!space.valid() || H5Sget_simple_extent_ndims(space.get()) != 1 ||
        H5Sget_simple_extent_dims(space.get(), &length, nullptr) < 0) {
        fail_corrupt(cooler, "dataset " + name + " is not a list");
    }
    return length;
}

H5_handle open_dataset(const Cooler_file& cooler, const std::string& name) {
    H5_handle dataset(has_link(cooler.group, name) ? H5Dopen2(cooler.group, name.c_str(), H5P_DEFAULT) : -1,
                      H5Dclose);
    if (!dataset.valid())
        fail_with_file(cooler.path, "is an HDF5 file but not a cooler: it has no dataset " + name);
    return dataset;
}

// Elements [first, first + count) of a one-dimensional dataset, converted to memory_type.
template <class T>
std::vector<T> read_slice(const Cooler_file& cooler, const std::string& name, hid_t memory_type,
                          hsize_t first, hsize_t count) {
    H5_handle dataset = open_dataset(cooler, name);
    if (first + count > dataset_length(cooler, dataset.get(), name) || first + count < first)
        fail_corrupt(cooler, "dataset " + name + " is shorter than its index says");
    std::vector<T> values(count);
    if (count == 0) return values;
    H5_handle file_space(H5Dget_space(dataset.get()), H5Sclose);
    H5_handle memory_space(H5Screate_simple(1, &count, nullptr), H5Sclose);
    if (!file_space.valid() || !memory_space.valid() ||
        H5Sselect_hyperslab(file_space.get(), H5S_SELECT_SET, &first, nullptr, &count, nullptr) < 0 ||
        H5Dread(dataset.get(), memory_type, memory_space.get(), file_space.get(), H5P_DEFAULT,
                values.data()) < 0) {
        fail_corrupt(cooler, "dataset " + name + " cannot be read");
    }
    return values;
}

template <class T>
std::vector<T> read_all(const Cooler_file& cooler, const std::string& name, hid_t memory_type) {
    H5_handle dataset = open_dataset(cooler, name);
    return read_slice<T>(cooler, name, memory_type, 0, dataset_length(cooler, dataset.get(), name));
}

std::vector<std::string> read_strings(const Cooler_file& cooler, const std::string& name) {
    H5_handle dataset = open_dataset(cooler, name);
    const hsize_t count = dataset_length(cooler, dataset.get(), name);
    H5_handle file_type(H5Dget_type(dataset.get()), H5Tclose);
    if (!file_type.valid() || H5Tget_class(file_type.get()) != H5T_STRING)
        fail_corrupt(cooler, "dataset " + name + " does not hold names");
    H5_handle memory_type(H5Tcopy(H5T_C_S1), H5Tclose);
    std::vector<std::string> names;
    if (H5Tis_variable_str(file_type.get()) > 0) {
        H5Tset_size(memory_type.get(), H5T_VARIABLE);
        std::vector<char*> texts(count, nullptr);
        if (H5Dread(dataset.get(), memory_type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, texts.data()) < 0)
            fail_corrupt(cooler, "dataset " + name + " cannot be read");
        for (char* text : texts) names.emplace_back(text != nullptr ? text : "");
        H5_handle space(H5Dget_space(dataset.get()), H5Sclose);
        H5Dvlen_reclaim(memory_type.get(), space.get(), H5P_DEFAULT, texts.data());
        return names;
    }
    const std::size_t width = H5Tget_size(file_type.get());
    H5Tset_size(memory_type.get(), width);
    H5Tset_strpad(memory_type.get(), H5T_STR_NULLPAD);  // cooler pads names to the longest without a NUL
    std::vector<char> buffer(width * count + 1, '\0');
    if (width == 0 ||
        H5Dread(dataset.get(), memory_type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer.data()) < 0)
        fail_corrupt(cooler, "dataset " + name + " cannot be read");
    for (hsize_t k = 0; k < count; ++k) {
        const char* text = buffer.data() + k * width;
        names.emplace_back(text, strnlen(text, width));
    }
    return names;
}

std::vector<std::string> group_members(hid_t file, const std::string& group) {
    std::vector<std::string> members;
    H5_handle handle(H5Gopen2(file, group.c_str(), H5P_DEFAULT), H5Gclose);
    if (!handle.valid()) return members;
    auto collect = [](hid_t, const char* name, const H5L_info_t*, void* data) -> herr_t {
        static_cast<std::vector<std::string>*>(data)->emplace_back(name);
        return 0;
    };
    H5Literate(handle.get(), H5_INDEX_NAME, H5_ITER_NATIVE, nullptr, collect, &members);
    std::sort(members.begin(), members.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return members;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The group of the uri, refusing a multi-resolution file without one and naming the
// resolutions a missing one could have been.
H5_handle open_cooler_group(hid_t file, const std::string& path, const std::string& group) {
    const bool multi_resolution = has_link(file, resolutions_group);
    if (group.empty() || group == "/") {
        if (multi_resolution) {
            fail_with_file(path, "holds several resolutions; name one as " + path + "::" + resolutions_group +
                                     "/N, N one of " + joined(group_members(file, resolutions_group)));
        }
        return H5_handle(H5Gopen2(file, "/", H5P_DEFAULT), H5Gclose);
    }
    if (!has_link(file, group)) {
        if (multi_resolution && group.rfind(resolutions_group + "/", 0) == 0) {
            fail_with_file(path, "has no resolution " + group.substr(resolutions_group.size() + 1) +
                                     "; its resolutions are " +
                                     joined(group_members(file, resolutions_group)));
        }
        fail_with_file(path, "has no group " + group);
    }
    H5_handle handle(H5Gopen2(file, group.c_str(), H5P_DEFAULT), H5Gclose);
    if (!handle.valid()) fail_with_file(path, group + " is not a group");
    return handle;
}

struct Bin_range {
    hsize_t first = 0;  // index of the first selected bin in /bins
    hsize_t count = 0;
    std::string chrom;
};

// The bins of the chromosome or region selected, checked against the chromosome's length.
Bin_range select_bins(const Cooler_file& cooler, const Genome_region& region) {
    const std::vector<std::string> names = read_strings(cooler, "chroms/name");
    const auto lengths = read_all<std::int64_t>(cooler, "chroms/length", H5T_NATIVE_INT64);
    const auto offsets = read_all<std::int64_t>(cooler, "indexes/chrom_offset", H5T_NATIVE_INT64);
    if (names.empty()) fail_with_file(cooler.path, "holds no chromosome");
    if (lengths.size() != names.size() || offsets.size() != names.size() + 1)
        fail_corrupt(cooler, "its chromosome tables differ in length");
    std::size_t chrom = 0;
    if (region.chrom.empty()) {
        if (names.size() > 1) {
            fail_with_file(cooler.path, "holds " + std::to_string(names.size()) + " chromosomes (" +
                                            joined(names) +
                                            "); choose one with -chrom NAME or -chrom NAME:START-END");
        }
    } else {
        chrom = static_cast<std::size_t>(std::find(names.begin(), names.end(), region.chrom) - names.begin());
        if (chrom == names.size())
            fail_with_file(cooler.path,
                           "has no chromosome " + region.chrom + "; its chromosomes are " + joined(names));
    }
    const std::int64_t first = offsets[chrom], last = offsets[chrom + 1];
    if (first < 0 || last < first) fail_corrupt(cooler, "/indexes/chrom_offset is not ascending");
    Bin_range range{static_cast<hsize_t>(first), static_cast<hsize_t>(last - first), names[chrom]};
    if (!region.ranged) return range;
    if (region.start >= region.end || region.end > lengths[chrom]) {
        fail_with_file(cooler.path, "the region " + region.chrom + ":" + std::to_string(region.start) + "-" +
                                        std::to_string(region.end) + " lies outside " + names[chrom] +
                                        " (length " + std::to_string(lengths[chrom]) + ")");
    }
    const auto starts =
        read_slice<std::int64_t>(cooler, "bins/start", H5T_NATIVE_INT64, range.first, range.count);
    const auto ends =
        read_slice<std::int64_t>(cooler, "bins/end", H5T_NATIVE_INT64, range.first, range.count);
    hsize_t begin = 0;
    while (begin < range.count && ends[begin] <= region.start) ++begin;
    hsize_t end = begin;
    while (end < range.count && starts[end] < region.end) ++end;
    return Bin_range{range.first + begin, end - begin, range.chrom};
}

void read_bins(const Cooler_file& cooler, const Bin_range& range, Contact_matrix& matrix) {
    const auto starts =
        read_slice<std::int64_t>(cooler, "bins/start", H5T_NATIVE_INT64, range.first, range.count);
    const auto ends =
        read_slice<std::int64_t>(cooler, "bins/end", H5T_NATIVE_INT64, range.first, range.count);
    matrix.bins.resize(range.count);
    for (hsize_t k = 0; k < range.count; ++k)
        matrix.bins[k] =
            Genome_bin{range.chrom, starts[k], ends[k], static_cast<std::int64_t>(range.first + k)};
    if (has_link(cooler.group, "bins/weight"))
        matrix.weights =
            read_slice<double>(cooler, "bins/weight", H5T_NATIVE_DOUBLE, range.first, range.count);
}

[[noreturn]] void fail_count(const Cooler_file& cooler, double count, hsize_t bin1, hsize_t bin2) {
    const std::string what =
        std::isfinite(count) ? "a negative count" : "a count that is not a finite number";
    fail_with_file(cooler.path,
                   "holds " + what + " at bins " + std::to_string(bin1) + ", " + std::to_string(bin2));
}

// Adds the pixels whose bins both lie in the range, reading the pixel table in chunks.
void read_pixels(const Cooler_file& cooler, const Bin_range& range, Contact_matrix& matrix) {
    const hsize_t first = range.first, last = range.first + range.count;
    const auto from = read_slice<std::int64_t>(cooler, "indexes/bin1_offset", H5T_NATIVE_INT64, first, 1);
    const auto to = read_slice<std::int64_t>(cooler, "indexes/bin1_offset", H5T_NATIVE_INT64, last, 1);
    if (from[0] < 0 || to[0] < from[0]) fail_corrupt(cooler, "/indexes/bin1_offset is not ascending");
    for (hsize_t pixel = static_cast<hsize_t>(from[0]); pixel < static_cast<hsize_t>(to[0]);
         pixel += pixel_chunk) {
        const hsize_t count = std::min(pixel_chunk, static_cast<hsize_t>(to[0]) - pixel);
        const auto bin1 = read_slice<std::int64_t>(cooler, "pixels/bin1_id", H5T_NATIVE_INT64, pixel, count);
        const auto bin2 = read_slice<std::int64_t>(cooler, "pixels/bin2_id", H5T_NATIVE_INT64, pixel, count);
        const auto counts = read_slice<double>(cooler, "pixels/count", H5T_NATIVE_DOUBLE, pixel, count);
        for (hsize_t k = 0; k < count; ++k) {
            const auto a = static_cast<hsize_t>(bin1[k]), b = static_cast<hsize_t>(bin2[k]);
            if (bin1[k] < 0 || a < first || a >= last)
                fail_corrupt(cooler, "/indexes/bin1_offset does not match /pixels/bin1_id");
            if (bin2[k] < 0 || b < first || b >= last) continue;
            if (!(counts[k] >= 0.0) || !std::isfinite(counts[k])) fail_count(cooler, counts[k], a, b);
            matrix.at(a - first, b - first) += counts[k];
            if (a != b) matrix.at(b - first, a - first) += counts[k];
        }
    }
}

bool begins_with_signature(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    char head[hdf5_signature_size] = {};
    return file.read(head, hdf5_signature_size) &&
           std::memcmp(head, hdf5_signature, hdf5_signature_size) == 0;
}

}  // namespace

Cooler_uri split_cooler_uri(const std::string& uri) {
    const std::size_t mark = uri.find("::");
    if (mark == std::string::npos) return Cooler_uri{uri, ""};
    return Cooler_uri{uri.substr(0, mark), uri.substr(mark + 2)};
}

bool is_cooler_input(const std::string& uri) {
    const Cooler_uri parts = split_cooler_uri(uri);
    return !parts.group.empty() || begins_with_signature(parts.file);
}

namespace {

struct Opened_cooler {
    Cooler_uri parts;
    H5_handle file;
    H5_handle group;
};

Opened_cooler open_cooler(const std::string& uri) {
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    const Cooler_uri parts = split_cooler_uri(uri);
    if (!std::ifstream(parts.file).is_open()) fail_with_file(parts.file, "open error");
    if (!begins_with_signature(parts.file))
        fail_with_file(parts.file, "is not an HDF5 file, so it cannot be a cooler");
    H5_handle file(H5Fopen(parts.file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
    if (!file.valid())
        fail_with_file(parts.file, "cannot be read as an HDF5 file: it is truncated or corrupt");
    H5_handle group = open_cooler_group(file.get(), parts.file, parts.group);
    return Opened_cooler{parts, std::move(file), std::move(group)};
}

// Cooler writes the attribute "bin-size" for bins of one size and the text "null" otherwise.
bool read_bin_size_attribute(hid_t group, std::int64_t& size) {
    if (H5Aexists(group, "bin-size") <= 0) return false;
    H5_handle attribute(H5Aopen(group, "bin-size", H5P_DEFAULT), H5Aclose);
    if (!attribute.valid()) return false;
    H5_handle type(H5Aget_type(attribute.get()), H5Tclose);
    if (!type.valid() || H5Tget_class(type.get()) != H5T_INTEGER) return false;
    return H5Aread(attribute.get(), H5T_NATIVE_INT64, &size) >= 0 && size > 0;
}

}  // namespace

std::int64_t cooler_bin_size(const std::string& uri) {
    const Opened_cooler opened = open_cooler(uri);
    std::int64_t size = 0;
    if (read_bin_size_attribute(opened.group.get(), size)) return size;
    const Cooler_file cooler{opened.parts.file, opened.group.get()};
    open_dataset(cooler, "chroms/name");  // an HDF5 file that is no cooler is told so first
    const auto starts = read_slice<std::int64_t>(cooler, "bins/start", H5T_NATIVE_INT64, 0, 1);
    const auto ends = read_slice<std::int64_t>(cooler, "bins/end", H5T_NATIVE_INT64, 0, 1);
    if (ends[0] <= starts[0]) fail_corrupt(cooler, "its first bin ends where it starts");
    return ends[0] - starts[0];
}

Contact_matrix read_cooler(const std::string& uri, const Genome_region& region) {
    const Opened_cooler opened = open_cooler(uri);
    const Cooler_uri& parts = opened.parts;
    const Cooler_file cooler{parts.file, opened.group.get()};
    const Bin_range range = select_bins(cooler, region);
    if (range.count < 2) {
        fail_with_file(parts.file, "the selection of " + range.chrom + " holds " +
                                       std::to_string(range.count) + " bin" + (range.count == 1 ? "" : "s") +
                                       "; a structure needs at least 2 beads");
    }
    check_matrix_fits_in_memory(parts.file, static_cast<double>(range.count));
    Contact_matrix matrix = make_contact_matrix(range.count);
    read_bins(cooler, range, matrix);
    read_pixels(cooler, range, matrix);
    return matrix;
}

namespace {

[[noreturn]] void fail_region(const std::string& text) {
    std::cout << "The -chrom value " << text
              << " is neither NAME nor NAME:START-END with START < END in base pairs" << std::endl;
    fatal_exit(1);
}

// Digits with optional thousands commas, as region strings are often written.
std::int64_t parse_position(const std::string& text, const std::string& whole) {
    std::int64_t value = 0;
    bool digits = false;
    for (char c : text) {
        if (c == ',') continue;
        if (c < '0' || c > '9' || value > (INT64_MAX - 9) / 10) fail_region(whole);
        value = value * 10 + (c - '0');
        digits = true;
    }
    if (!digits) fail_region(whole);
    return value;
}

}  // namespace

Genome_region parse_region(const std::string& text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) return Genome_region{text, false, 0, 0};
    const std::size_t dash = text.find('-', colon);
    if (colon == 0 || dash == std::string::npos) fail_region(text);
    Genome_region region{text.substr(0, colon), true,
                         parse_position(text.substr(colon + 1, dash - colon - 1), text),
                         parse_position(text.substr(dash + 1), text)};
    if (region.start >= region.end) fail_region(text);
    return region;
}
