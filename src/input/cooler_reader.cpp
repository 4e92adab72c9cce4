#include "chromlat/input/cooler_reader.h"

#include <hdf5.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "chromlat/input/contained_read.h"
#include "chromlat/input/cooler_chunks.h"
#include "chromlat/input/hic_reader.h"
#include "chromlat/input/memory_fit.h"
#include "chromlat/input/weight_choice.h"
#include "chromlat/messages/fatal.h"
#include "chromlat/messages/printable_names.h"

namespace {

constexpr char hdf5_signature[] = "\211HDF\r\n\032\n";
constexpr std::size_t hdf5_signature_size = 8;
constexpr hsize_t pixel_chunk = 1 << 20;  // pixels read per call, to keep memory bounded
// Deflate expands at most 1032-fold, so no dataset can hold more bytes than this many times
// what the file stores of it, whatever sizes its header claims.
constexpr double largest_expansion = 1032.0;
const std::string resolutions_group = "/resolutions";
constexpr std::size_t largest_number_bytes = 8;
// Looked for as a substring of the loaded library's path, so a file name with a version suffix
// matches too.
constexpr char hdf5_library_name[] = "libhdf5";

// Owns one HDF5 identifier and closes it with the function of its kind.
class H5_handle {
public:
    // Takes ownership of id. A negative id, which HDF5 returns on failure, is accepted, so a
    // call's result can be wrapped directly and tested with valid().
    H5_handle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
    H5_handle(const H5_handle&) = delete;
    H5_handle& operator=(const H5_handle&) = delete;
    // Leaves -1 behind, so that only the new owner closes the identifier.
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

// What the checking functions need of an open cooler. The group is borrowed: the H5_handle that
// owns it must outlive this struct.
struct Cooler_file {
    std::string path;  // for messages
    hid_t group;       // the cooler's root group
    double file_bytes;
};

[[noreturn]] void fail_corrupt(const Cooler_file& cooler, const std::string& what) {
    fail_with_file(cooler.path, "is corrupt: " + what);
}

// Whether every component of path exists below location, so that H5Lexists never sees a
// missing intermediate group.
bool has_link(hid_t location, const std::string& path) {
    // For "/resolutions/1000" this asks for "/resolutions" and then "/resolutions/1000". The path
    // must not be empty, since its first character is read; an error from H5Lexists counts as a
    // missing link.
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
    // Scalars and tables of several dimensions are refused here, which also keeps the single
    // length variable large enough for the extent call.
    if (!space.valid() || H5Sget_simple_extent_ndims(space.get()) != 1 ||
        H5Sget_simple_extent_dims(space.get(), &length, nullptr) < 0) {
        fail_corrupt(cooler, "dataset " + name + " is not a list");
    }
    return length;
}

// A header may claim far more elements than the file stores (chunks never written, a corrupt
// size); reading them would fill gigabytes with nothing, so such a dataset is refused first.
void check_stored_size(const Cooler_file& cooler, hid_t dataset, const std::string& name) {
    // A list of 1,000,000 eight-byte numbers claims 8,000,000 bytes and so must store at least
    // 7,752. An empty list passes, as 0 is not more than 0, while a list with elements but no
    // stored bytes is refused.
    const hsize_t length = dataset_length(cooler, dataset, name);
    H5_handle type(H5Dget_type(dataset), H5Tclose);
    const double element = type.valid() ? static_cast<double>(H5Tget_size(type.get())) : 0.0;
    // Computed in floating point, because the product of a corrupt length and the element size
    // could wrap around in integers and look small.
    const double claimed = static_cast<double>(length) * element;
    const double stored = static_cast<double>(H5Dget_storage_size(dataset));
    if (element == 0.0 || stored > cooler.file_bytes || claimed > largest_expansion * stored) {
        fail_corrupt(cooler, "dataset " + name + " claims " + std::to_string(length) +
                                 (length == 1 ? " element of " : " elements of ") +
                                 matrix_size_text(element) + " bytes, more than the file stores");
    }
}

// The one way datasets are opened here, so that the size check comes before any allocation made
// from a dataset's length. The caller owns the handle returned.
H5_handle open_dataset(const Cooler_file& cooler, const std::string& name) {
    H5_handle dataset(has_link(cooler.group, name) ? H5Dopen2(cooler.group, name.c_str(), H5P_DEFAULT) : -1,
                      H5Dclose);
    if (!dataset.valid())
        fail_with_file(cooler.path, "is an HDF5 file but not a cooler: it has no dataset " + name);
    check_stored_size(cooler, dataset.get(), name);
    return dataset;
}

// What a type is, for the messages: "1540-byte integer", "text".
std::string type_text(hid_t type) {
    const H5T_class_t kind = type >= 0 ? H5Tget_class(type) : H5T_NO_CLASS;
    const std::string bytes = type >= 0 ? std::to_string(H5Tget_size(type)) + "-byte " : "";
    switch (kind) {
        case H5T_INTEGER:
            return bytes + "integer";
        case H5T_FLOAT:
            return bytes + "floating-point";
        case H5T_STRING:
            return "text";
        case H5T_COMPOUND:
            return "compound";
        case H5T_ENUM:
            return "enumeration";
        default:
            return "unknown";
    }
}

bool is_plain_number(hid_t type) {
    const H5T_class_t kind = H5Tget_class(type);
    return (kind == H5T_INTEGER || kind == H5T_FLOAT) && H5Tget_size(type) <= largest_number_bytes;
}

// libhdf5 converts wider or odd types by routines that read past the buffers of their own
// conversions, so only the types cooler writes are read.
H5_handle open_number_dataset(const Cooler_file& cooler, const std::string& name) {
    H5_handle dataset = open_dataset(cooler, name);
    H5_handle type(H5Dget_type(dataset.get()), H5Tclose);
    if (!type.valid() || !is_plain_number(type.get())) {
        fail_corrupt(cooler, "dataset " + name + " is of type " + type_text(type.get()) +
                                 "; it must hold integers or floating-point numbers of at most " +
                                 std::to_string(largest_number_bytes) + " bytes");
    }
    return dataset;
}

// Elements [first, first + count) of a one-dimensional dataset, converted to memory_type, into
// values; a buffer read into again keeps its memory, which the pixels' chunks would otherwise
// map, fault in and give back each time.
template <class T>
void read_slice_into(const Cooler_file& cooler, const std::string& name, hid_t memory_type, hsize_t first,
                     hsize_t count, std::vector<T>& values) {
    H5_handle dataset = open_number_dataset(cooler, name);
    if (first + count > dataset_length(cooler, dataset.get(), name) || first + count < first)
        fail_corrupt(cooler, "dataset " + name + " is shorter than its index says");
    values.resize(count);
    if (count == 0) return;
    H5_handle file_space(H5Dget_space(dataset.get()), H5Sclose);
    H5_handle memory_space(H5Screate_simple(1, &count, nullptr), H5Sclose);
    if (!file_space.valid() || !memory_space.valid() ||
        H5Sselect_hyperslab(file_space.get(), H5S_SELECT_SET, &first, nullptr, &count, nullptr) < 0 ||
        H5Dread(dataset.get(), memory_type, memory_space.get(), file_space.get(), H5P_DEFAULT,
                values.data()) < 0) {
        fail_corrupt(cooler, "dataset " + name + " cannot be read");
    }
}

template <class T>
std::vector<T> read_slice(const Cooler_file& cooler, const std::string& name, hid_t memory_type,
                          hsize_t first, hsize_t count) {
    std::vector<T> values;
    read_slice_into(cooler, name, memory_type, first, count, values);
    return values;
}

// Opens the dataset only to learn its length; read_slice then opens it again and repeats the
// checks.
template <class T>
std::vector<T> read_all(const Cooler_file& cooler, const std::string& name, hid_t memory_type) {
    H5_handle dataset = open_dataset(cooler, name);
    return read_slice<T>(cooler, name, memory_type, 0, dataset_length(cooler, dataset.get(), name));
}

// Names may be stored as variable-length strings, which HDF5 allocates one by one, or as
// fixed-width fields in one block. Each form has its own branch, and both give one string per
// element in file order.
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
        // A string that was never written comes back as a null pointer and is kept as an empty
        // name, so positions still match the other chromosome tables.
        for (char* text : texts) names.emplace_back(text != nullptr ? text : "");
        H5_handle space(H5Dget_space(dataset.get()), H5Sclose);
        // Frees the strings HDF5 allocated during the read; it must follow the copying into names.
        H5Dvlen_reclaim(memory_type.get(), space.get(), H5P_DEFAULT, texts.data());
        return names;
    }
    const std::size_t width = H5Tget_size(file_type.get());
    H5Tset_size(memory_type.get(), width);
    H5Tset_strpad(memory_type.get(), H5T_STR_NULLPAD);  // cooler pads names to the longest without a NUL
    // The size check in open_dataset bounds width * count. The extra byte keeps the buffer
    // non-empty even for an empty list.
    std::vector<char> buffer(width * count + 1, '\0');
    if (width == 0 ||
        H5Dread(dataset.get(), memory_type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer.data()) < 0)
        fail_corrupt(cooler, "dataset " + name + " cannot be read");
    for (hsize_t k = 0; k < count; ++k) {
        // Fields stand side by side without separators: with a width of 5, name 2 begins at byte
        // 10. "chr10" fills its field, while "chr1" ends at the padding, so strnlen must stop at
        // the width.
        const char* text = buffer.data() + k * width;
        names.emplace_back(text, strnlen(text, width));
    }
    return names;
}

// Returns an empty list when the group cannot be opened, which resolution_list turns into a
// refusal.
std::vector<std::string> group_members(hid_t file, const std::string& group) {
    std::vector<std::string> members;
    H5_handle handle(H5Gopen2(file, group.c_str(), H5P_DEFAULT), H5Gclose);
    if (!handle.valid()) return members;
    // HDF5 takes a plain C callback, so the lambda captures nothing and receives the vector
    // through data. Returning 0 lets the iteration go on.
    auto collect = [](hid_t, const char* name, const H5L_info_t*, void* data) -> herr_t {
        static_cast<std::vector<std::string>*>(data)->emplace_back(name);
        return 0;
    };
    H5Literate(handle.get(), H5_INDEX_NAME, H5_ITER_NATIVE, nullptr, collect, &members);
    // Shorter names come first, which puts whole numbers in numeric order: 5000 before 10000,
    // where plain text order would reverse them.
    std::sort(members.begin(), members.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return members;
}

// The resolutions a multi-resolution file offers; it is refused when it lists none, since no
// group could then be named.
std::string resolution_list(hid_t file, const std::string& path) {
    const std::vector<std::string> members = group_members(file, resolutions_group);
    if (members.empty()) fail_with_file(path, "lists no resolution under " + resolutions_group);
    return joined_names(members);
}

// The group of the uri, refusing a multi-resolution file without one and naming the
// resolutions a missing one could have been.
H5_handle open_cooler_group(hid_t file, const std::string& path, const std::string& group) {
    const bool multi_resolution = has_link(file, resolutions_group);
    // Without a group the root is the cooler, unless the file holds resolutions, in which case one
    // must be named.
    if (group.empty() || group == "/") {
        if (multi_resolution) {
            fail_with_file(path, "holds several resolutions; name one as " + path + "::" + resolutions_group +
                                     "/N, N one of " + resolution_list(file, path));
        }
        return H5_handle(H5Gopen2(file, "/", H5P_DEFAULT), H5Gclose);
    }
    if (!has_link(file, group)) {
        // For "/resolutions/700" the message names 700 and lists what exists; a missing group of
        // any other form gets the plain message below.
        if (multi_resolution && group.rfind(resolutions_group + "/", 0) == 0) {
            fail_with_file(path, "has no resolution " + group.substr(resolutions_group.size() + 1) +
                                     "; its resolutions are " + resolution_list(file, path));
        }
        fail_with_file(path, "has no group " + group);
    }
    // An existing link may still lead to a dataset, which H5Gopen2 refuses.
    H5_handle handle(H5Gopen2(file, group.c_str(), H5P_DEFAULT), H5Gclose);
    if (!handle.valid()) fail_with_file(path, group + " is not a group");
    return handle;
}

// How many chromosomes, bins and pixels the cooler holds, once its tables agree in length.
struct Cooler_sizes {
    hsize_t chroms = 0;
    hsize_t bins = 0;
    hsize_t pixels = 0;
};

// Opening the dataset also checks its stored size, so every length compared below has passed that
// check.
hsize_t table_length(const Cooler_file& cooler, const std::string& name) {
    H5_handle dataset = open_dataset(cooler, name);
    return dataset_length(cooler, dataset.get(), name);
}

void check_length(const Cooler_file& cooler, const std::string& name, hsize_t expected,
                  const std::string& why) {
    const hsize_t length = table_length(cooler, name);
    if (length != expected) {
        fail_corrupt(cooler, "dataset " + name + " holds " + std::to_string(length) + " elements, not " +
                                 std::to_string(expected) + " (" + why + ")");
    }
}

// The last element of an index, at position at, must be the length of the table it indexes.
void check_index_end(const Cooler_file& cooler, const std::string& name, hsize_t at, hsize_t length,
                     const std::string& what) {
    // With three chromosomes and 90 bins, chrom_offset might hold 0, 40, 70, 90: the element at
    // position 3 must be 90.
    const auto end = read_slice<std::int64_t>(cooler, name, H5T_NATIVE_INT64, at, 1);
    // The sign is tested before the cast, which would turn a negative end into a huge length.
    if (end[0] < 0 || static_cast<hsize_t>(end[0]) != length) {
        fail_corrupt(cooler, "dataset " + name + " ends at " + std::to_string(end[0]) + ", not at the " +
                                 std::to_string(length) + " " + what);
    }
}

// The tables are compared with each other before any is read, so that no reading trusts a
// length another table contradicts.
Cooler_sizes check_table_lengths(const Cooler_file& cooler) {
    Cooler_sizes sizes;
    sizes.chroms = table_length(cooler, "chroms/name");
    if (sizes.chroms == 0) fail_with_file(cooler.path, "holds no chromosome");
    if (table_length(cooler, "chroms/length") != sizes.chroms ||
        table_length(cooler, "indexes/chrom_offset") != sizes.chroms + 1)
        fail_corrupt(cooler, "its chromosome tables differ in length");
    sizes.bins = table_length(cooler, "bins/start");
    check_length(cooler, "bins/end", sizes.bins, "as bins/start");
    check_length(cooler, "indexes/bin1_offset", sizes.bins + 1, "one per bin and one more");
    sizes.pixels = table_length(cooler, "pixels/bin1_id");
    check_length(cooler, "pixels/bin2_id", sizes.pixels, "as pixels/bin1_id");
    check_length(cooler, "pixels/count", sizes.pixels, "as pixels/bin1_id");
    check_index_end(cooler, "indexes/chrom_offset", sizes.chroms, sizes.bins, "bins of bins/start");
    check_index_end(cooler, "indexes/bin1_offset", sizes.bins, sizes.pixels, "pixels of pixels/bin1_id");
    return sizes;
}

// A run of consecutive bins. Indices count through the whole file, not from the start of the
// chromosome.
struct Bin_range {
    hsize_t first = 0;  // index of the first selected bin in /bins
    hsize_t count = 0;
    std::string chrom;
};

std::string bin_text(hsize_t bin, const std::string& chrom) {
    return "bin " + std::to_string(bin) + (chrom.empty() ? "" : " (" + shown_name(chrom) + ")");
}

// A bin begins at 0 or later and is at least one base pair wide, so that bin sizes and
// positions along the chromosome can be computed without overflow.
void check_bin(const Cooler_file& cooler, hsize_t index, const std::string& chrom, std::int64_t start,
               std::int64_t end) {
    const std::string bin = bin_text(index, chrom);
    if (start < 0)
        fail_corrupt(cooler,
                     "bins/start must not be negative: " + bin + " starts at " + std::to_string(start));
    if (end <= start) {
        fail_corrupt(cooler, "bins/end must be after bins/start: " + bin + " starts at " +
                                 std::to_string(start) + " and ends at " + std::to_string(end));
    }
}

// Bins lie in order inside their chromosome.
void check_bins(const Cooler_file& cooler, const Bin_range& range, std::int64_t length,
                const std::vector<std::int64_t>& starts, const std::vector<std::int64_t>& ends) {
    // k counts within the range and range.first + k within the file; starts and ends must hold one
    // value for each bin of the range.
    for (hsize_t k = 0; k < range.count; ++k) {
        check_bin(cooler, range.first + k, range.chrom, starts[k], ends[k]);
        const std::string bin = bin_text(range.first + k, range.chrom);
        if (ends[k] > length) {
            fail_corrupt(cooler, "bins/end must not pass chroms/length: " + bin + " ends at " +
                                     std::to_string(ends[k]) + ", beyond its length " +
                                     std::to_string(length));
        }
        // Gaps are allowed, overlaps are not: after a bin that ends at 2000, a start of 3000
        // passes and 1500 is refused.
        if (k > 0 && starts[k] < ends[k - 1]) {
            fail_corrupt(cooler, "bins/start must not go back: " + bin + " starts at " +
                                     std::to_string(starts[k]) + ", before the end " +
                                     std::to_string(ends[k - 1]) + " of the bin before it");
        }
    }
}

// Two chromosomes of one name would let a -chrom select either and leave the other's bins
// unreachable.
void check_distinct_names(const Cooler_file& cooler, const std::vector<std::string>& names) {
    std::map<std::string_view, std::size_t> first_at;
    for (std::size_t k = 0; k < names.size(); ++k) {
        const auto [at, fresh] = first_at.emplace(names[k], k);
        if (fresh) continue;
        fail_corrupt(cooler, "chroms/name names " + shown_name(names[k]) + " twice, as chromosomes " +
                                 std::to_string(at->second) + " and " + std::to_string(k));
    }
}

// The bins of the chromosome or region selected, checked against the chromosome's length.
Bin_range select_bins(const Cooler_file& cooler, const Cooler_sizes& sizes, const Genome_region& region,
                      std::vector<Genome_bin>& bins) {
    const std::vector<std::string> names = read_strings(cooler, "chroms/name");
    check_distinct_names(cooler, names);
    const auto lengths = read_all<std::int64_t>(cooler, "chroms/length", H5T_NATIVE_INT64);
    const auto offsets = read_all<std::int64_t>(cooler, "indexes/chrom_offset", H5T_NATIVE_INT64);
    std::size_t chrom = 0;
    if (region.chrom.empty()) {
        if (names.size() > 1) {
            fail_with_file(cooler.path, "holds " + std::to_string(names.size()) + " chromosomes (" +
                                            joined_names(names) +
                                            "); choose one with -chrom NAME or -chrom NAME:START-END");
        }
    } else {
        chrom = static_cast<std::size_t>(std::find(names.begin(), names.end(), region.chrom) - names.begin());
        if (chrom == names.size())
            fail_with_file(cooler.path, "has no chromosome " + shown_name(region.chrom) +
                                            "; its chromosomes are " + joined_names(names));
    }
    const std::int64_t first = offsets[chrom], last = offsets[chrom + 1];
    if (first < 0 || last < first || static_cast<hsize_t>(last) > sizes.bins)
        fail_corrupt(cooler, "/indexes/chrom_offset is not ascending");
    Bin_range range{static_cast<hsize_t>(first), static_cast<hsize_t>(last - first), names[chrom]};
    if (lengths[chrom] <= 0 && range.count > 0) {
        fail_corrupt(cooler, "chroms/length of " + shown_name(names[chrom]) + " is " +
                                 std::to_string(lengths[chrom]) + ", but it has " +
                                 std::to_string(range.count) + " bins");
    }
    const auto starts =
        read_slice<std::int64_t>(cooler, "bins/start", H5T_NATIVE_INT64, range.first, range.count);
    const auto ends =
        read_slice<std::int64_t>(cooler, "bins/end", H5T_NATIVE_INT64, range.first, range.count);
    check_bins(cooler, range, lengths[chrom], starts, ends);
    hsize_t begin = 0, end = range.count;
    if (region.ranged) {
        const std::int64_t region_stop = region_end(region, lengths[chrom]);
        if (region.start >= region_stop || region_stop > lengths[chrom]) {
            fail_with_file(cooler.path, "the region " + region_text(region, lengths[chrom]) +
                                            " lies outside " + shown_name(names[chrom]) + " (length " +
                                            std::to_string(lengths[chrom]) + ")");
        }
        while (begin < range.count && ends[begin] <= region.start) ++begin;
        end = begin;
        while (end < range.count && starts[end] < region_stop) ++end;
    }
    for (hsize_t k = begin; k < end; ++k) {
        bins.push_back(
            Genome_bin{range.chrom, starts[k], ends[k], static_cast<std::int64_t>(range.first + k)});
    }
    return Bin_range{range.first + begin, end - begin, range.chrom};
}

// The columns of the bins table besides the bins themselves: the weights a file may offer.
std::vector<std::string> weight_columns(const Cooler_file& cooler) {
    std::vector<std::string> columns;
    for (std::string& column : group_members(cooler.group, "bins"))
        if (column != "chrom" && column != "start" && column != "end") columns.push_back(std::move(column));
    return columns;
}

void read_weights(const Cooler_file& cooler, const Cooler_sizes& sizes, const Bin_range& range,
                  const Weight_choice& choice, Contact_matrix& matrix) {
    const std::string column = select_weights(choice, weight_columns(cooler), cooler.path, "weight column");
    if (column.empty()) return;
    const std::string name = "bins/" + column;
    check_length(cooler, name, sizes.bins, "as bins/start");
    matrix.weights = read_slice<double>(cooler, name, H5T_NATIVE_DOUBLE, range.first, range.count);
    matrix.weight_name = column;
    for (hsize_t k = 0; k < range.count; ++k) {
        if (matrix.weights[k] < 0.0) {
            std::ostringstream weight;
            weight << matrix.weights[k];
            fail_corrupt(cooler, name + " must not be negative: " + bin_text(range.first + k, range.chrom) +
                                     " has the weight " + weight.str());
        }
    }
}

[[noreturn]] void fail_count(const Cooler_file& cooler, double count, hsize_t bin1, hsize_t bin2) {
    const std::string what =
        std::isfinite(count) ? "a negative count" : "a count that is not a finite number";
    fail_with_file(cooler.path,
                   "holds " + what + " at bins " + std::to_string(bin1) + ", " + std::to_string(bin2));
}

// The pixel index of the selected bins: where each bin's pixels begin, and where the last ends.
std::vector<std::int64_t> read_pixel_index(const Cooler_file& cooler, const Cooler_sizes& sizes,
                                           const Bin_range& range) {
    // One entry more than there are bins is read, to learn where the last bin's pixels end. It
    // exists because the index was checked to hold one element more than the bin table.
    auto offsets = read_slice<std::int64_t>(cooler, "indexes/bin1_offset", H5T_NATIVE_INT64, range.first,
                                            range.count + 1);
    // With entries 10, 14, 14, 20 the first bin owns pixels 10 to 13, the second none and the
    // third 14 to 19. Equal neighbours are thus valid, but a falling entry is not.
    for (hsize_t k = 0; k <= range.count; ++k) {
        if (offsets[k] < 0 || static_cast<hsize_t>(offsets[k]) > sizes.pixels ||
            (k > 0 && offsets[k] < offsets[k - 1]))
            fail_corrupt(cooler, "/indexes/bin1_offset is not ascending");
    }
    return offsets;
}

// Where the pixels of one row of the selection stand, so that each pixel's bins can be checked
// against the index and against the pixel before it.
struct Pixel_row {
    hsize_t row = 0;              // index into the selection of the bin the pixel belongs to
    // Lies below every valid bin, so the first pixel of a row passes the ascending test even when
    // it names bin 0.
    std::int64_t last_bin2 = -1;  // bin2_id of the row's pixel before
};

// Checks one pixel and then records its bin2 in at, so it must be called once per pixel, in file
// order.
void check_pixel(const Cooler_file& cooler, const Cooler_sizes& sizes, hsize_t pixel, std::int64_t bin1,
                 std::int64_t bin2, Pixel_row& at) {
    // The limit is the number of bins in the file, not the selection: a contact with another
    // chromosome is valid and is skipped later by read_pixels.
    if (bin2 < 0 || static_cast<hsize_t>(bin2) >= sizes.bins) {
        fail_corrupt(cooler, "pixels/bin2_id holds " + std::to_string(bin2) + " at pixel " +
                                 std::to_string(pixel) + ", outside the " + std::to_string(sizes.bins) +
                                 " bins of bins/start");
    }
    // Equality is refused too, so a pair of bins cannot appear twice in a row.
    if (bin2 <= at.last_bin2) {
        fail_corrupt(cooler, "pixels/bin2_id must ascend within each bin1_id: pixel " +
                                 std::to_string(pixel) + " names bins " + std::to_string(bin1) + ", " +
                                 std::to_string(bin2) + " after bins " + std::to_string(bin1) + ", " +
                                 std::to_string(at.last_bin2));
    }
    at.last_bin2 = bin2;
}

// A column of the pixel table, decoded here where its chunks allow it (cooler_chunks.h), else by
// the library.
struct Pixel_column {
    const char* name;
    H5_handle dataset;
    std::optional<Chunk_layout> layout;
};

Pixel_column open_pixel_column(const Cooler_file& cooler, const char* name) {
    H5_handle dataset = open_number_dataset(cooler, name);
    const std::optional<Chunk_layout> layout = chunk_layout_of(dataset.get());
    return Pixel_column{name, std::move(dataset), layout};
}

template <class T>
void read_column(const Cooler_file& cooler, const Pixel_column& column, hid_t memory_type, hsize_t first,
                 hsize_t count, std::vector<T>& values, int threads) {
    if (column.layout &&
        read_chunked_slab(column.dataset.get(), *column.layout, first, count, values, threads))
        return;
    read_slice_into(cooler, column.name, memory_type, first, count, values);
}

// Hands visit the pixels whose bins both lie in the range, reading the pixel table in chunks.
void read_pixels(const Cooler_file& cooler, const Cooler_sizes& sizes, const Bin_range& range,
                 const Pixel_visit& visit, int threads = 1) {
    const hsize_t first = range.first, last = range.first + range.count;
    const std::vector<std::int64_t> offsets = read_pixel_index(cooler, sizes, range);
    const auto begin = static_cast<hsize_t>(offsets.front()), end = static_cast<hsize_t>(offsets.back());
    const Pixel_column bin1_column = open_pixel_column(cooler, "pixels/bin1_id");
    const Pixel_column bin2_column = open_pixel_column(cooler, "pixels/bin2_id");
    const Pixel_column count_column = open_pixel_column(cooler, "pixels/count");
    Pixel_row at;
    std::vector<std::int64_t> bin1, bin2;
    std::vector<double> counts;
    for (hsize_t pixel = begin; pixel < end; pixel += pixel_chunk) {
        const hsize_t count = std::min(pixel_chunk, end - pixel);
        read_column(cooler, bin1_column, H5T_NATIVE_INT64, pixel, count, bin1, threads);
        read_column(cooler, bin2_column, H5T_NATIVE_INT64, pixel, count, bin2, threads);
        read_column(cooler, count_column, H5T_NATIVE_DOUBLE, pixel, count, counts, threads);
        for (hsize_t k = 0; k < count; ++k) {
            while (pixel + k >= static_cast<hsize_t>(offsets[at.row + 1])) at = Pixel_row{at.row + 1, -1};
            if (bin1[k] < 0 || static_cast<hsize_t>(bin1[k]) != first + at.row)
                fail_corrupt(cooler, "/indexes/bin1_offset does not match /pixels/bin1_id");
            check_pixel(cooler, sizes, pixel + k, bin1[k], bin2[k], at);
            const auto a = static_cast<hsize_t>(bin1[k]), b = static_cast<hsize_t>(bin2[k]);
            if (b < first || b >= last) continue;
            if (!(counts[k] >= 0.0) || !std::isfinite(counts[k])) fail_count(cooler, counts[k], a, b);
            visit(static_cast<std::size_t>(a - first), static_cast<std::size_t>(b - first), counts[k]);
        }
    }
}

// False also for a file that cannot be opened or is shorter than the signature.
bool begins_with_signature(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    char head[hdf5_signature_size] = {};
    return file.read(head, hdf5_signature_size) &&
           std::memcmp(head, hdf5_signature, hdf5_signature_size) == 0;
}

}  // namespace

// Splits at the first "::", so "a.mcool::/resolutions/1000" gives the file a.mcool and the group
// /resolutions/1000. Without the mark the group is empty.
Cooler_uri split_cooler_uri(const std::string& uri) {
    const std::size_t mark = uri.find("::");
    if (mark == std::string::npos) return Cooler_uri{uri, ""};
    return Cooler_uri{uri.substr(0, mark), uri.substr(mark + 2)};
}

bool is_cooler_input(const std::string& uri) {
    const Cooler_uri parts = split_cooler_uri(uri);
    if (!parts.group.empty()) return !is_hic_input(parts.file);  // .hic files are named so too
    return begins_with_signature(parts.file);
}

namespace {

// Owns the open file and group. Members are destroyed in reverse order, so the group closes before
// the file.
struct Opened_cooler {
    Cooler_uri parts;
    H5_handle file;
    H5_handle group;
    double file_bytes;
};

Opened_cooler open_cooler(const std::string& uri) {
    // Stops HDF5 from printing its own error stack; failures are then seen through return values
    // and reported in the messages below.
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    const Cooler_uri parts = split_cooler_uri(uri);
    // The tests go from general to specific, so that a missing file, a file of another kind and a
    // damaged HDF5 file each get their own message.
    if (!std::ifstream(parts.file).is_open()) fail_with_file(parts.file, "open error");
    if (!begins_with_signature(parts.file))
        fail_with_file(parts.file, "is not an HDF5 file, so it cannot be a cooler");
    H5_handle file(H5Fopen(parts.file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
    hsize_t file_bytes = 0;
    if (!file.valid() || H5Fget_filesize(file.get(), &file_bytes) < 0)
        fail_with_file(parts.file, "cannot be read as an HDF5 file: it is truncated or corrupt");
    H5_handle group = open_cooler_group(file.get(), parts.file, parts.group);
    return Opened_cooler{parts, std::move(file), std::move(group), static_cast<double>(file_bytes)};
}

// Cooler writes the attribute "bin-size" as one integer for bins of one size and the text "null"
// otherwise; false when there is none to read.
bool read_bin_size_attribute(const Cooler_file& cooler, std::int64_t& size) {
    if (H5Aexists(cooler.group, "bin-size") <= 0) return false;
    H5_handle attribute(H5Aopen(cooler.group, "bin-size", H5P_DEFAULT), H5Aclose);
    if (!attribute.valid()) return false;
    H5_handle space(H5Aget_space(attribute.get()), H5Sclose);
    const hssize_t values = space.valid() ? H5Sget_simple_extent_npoints(space.get()) : -1;
    if (values != 1) {
        fail_corrupt(cooler,
                     "the attribute bin-size holds " + std::to_string(values) + " values, not one bin size");
    }
    H5_handle type(H5Aget_type(attribute.get()), H5Tclose);
    if (type.valid() && H5Tget_class(type.get()) == H5T_STRING) return false;
    if (!type.valid() || H5Tget_class(type.get()) != H5T_INTEGER || !is_plain_number(type.get()))
        fail_corrupt(cooler,
                     "the attribute bin-size is of type " + type_text(type.get()) + ", not an integer");
    if (H5Aread(attribute.get(), H5T_NATIVE_INT64, &size) < 0)
        fail_corrupt(cooler, "the attribute bin-size cannot be read");
    if (size <= 0) {
        fail_corrupt(cooler,
                     "the attribute bin-size is " + std::to_string(size) + ", not a number of base pairs");
    }
    return true;
}

// Every bin but the last of each chromosome is bin-size wide, so the first bin tells whether
// the attribute describes the bins at all.
void check_bin_size_attribute(const Cooler_file& cooler, std::int64_t size, std::int64_t first_width) {
    const auto offsets = read_slice<std::int64_t>(cooler, "indexes/chrom_offset", H5T_NATIVE_INT64, 1, 1);
    const bool alone = offsets[0] <= 1;  // the first chromosome has one bin, which may be shorter
    if (first_width == size || (alone && first_width < size)) return;
    fail_corrupt(cooler, "the attribute bin-size says " + std::to_string(size) + " bp, but bin 0 is " +
                             std::to_string(first_width) + " bp wide");
}

std::int64_t read_bin_size(const std::string& uri) {
    const Opened_cooler opened = open_cooler(uri);
    const Cooler_file cooler{opened.parts.file, opened.group.get(), opened.file_bytes};
    std::int64_t size = 0;
    const bool attributed = read_bin_size_attribute(cooler, size);
    open_dataset(cooler, "chroms/name");  // an HDF5 file that is no cooler is told so first
    const auto starts = read_slice<std::int64_t>(cooler, "bins/start", H5T_NATIVE_INT64, 0, 1);
    const auto ends = read_slice<std::int64_t>(cooler, "bins/end", H5T_NATIVE_INT64, 0, 1);
    if (!attributed) {
        check_bin(cooler, 0, "", starts[0], ends[0]);
        return ends[0] - starts[0];
    }
    // A bin that is itself wrong is told with its chromosome when the bins are selected.
    if (starts[0] >= 0 && ends[0] > starts[0]) check_bin_size_attribute(cooler, size, ends[0] - starts[0]);
    return size;
}

// The selection's bins and weights, checked to hold a structure; the file stays open for the pixels.
struct Selection {
    // Owns the HDF5 handles, so a Cooler_file that borrows the group is usable only while this
    // Selection lives.
    Opened_cooler opened;
    Cooler_sizes sizes;
    Bin_range range;
    Contact_matrix bins;  // size, bins and weights; no counts
};

Selection select_for_structure(const std::string& uri, const Genome_region& region,
                               const Weight_choice& weights) {
    Selection selection{open_cooler(uri), {}, {}, {}};
    const Cooler_uri& parts = selection.opened.parts;
    const Cooler_file cooler{parts.file, selection.opened.group.get(), selection.opened.file_bytes};
    selection.sizes = check_table_lengths(cooler);
    selection.range = select_bins(cooler, selection.sizes, region, selection.bins.bins);
    const Bin_range& range = selection.range;
    if (range.count < 2) {
        fail_with_file(parts.file, "the selection of " + shown_name(range.chrom) + " holds " +
                                       std::to_string(range.count) + " bin" + (range.count == 1 ? "" : "s") +
                                       "; a structure needs at least 2 beads");
    }
    selection.bins.size = range.count;
    selection.bins.from_cooler = true;
    read_weights(cooler, selection.sizes, range, weights, selection.bins);
    const std::vector<std::int64_t> rows = read_pixel_index(cooler, selection.sizes, range);
    selection.bins.row_pixels = static_cast<std::uint64_t>(rows.back() - rows.front());
    return selection;
}

Contact_matrix read_cooler_here(const std::string& uri, const Genome_region& region, const Run_shape& shape,
                                const Weight_choice& weights) {
    Selection selection = select_for_structure(uri, region, weights);
    const Cooler_uri& parts = selection.opened.parts;
    const Cooler_file cooler{parts.file, selection.opened.group.get(), selection.opened.file_bytes};
    check_run_fits_in_memory(parts.file, "bins", shape, static_cast<double>(selection.range.count));
    Contact_matrix matrix = make_contact_matrix(selection.range.count);
    matrix.from_cooler = true;
    matrix.bins = std::move(selection.bins.bins);
    matrix.weights = std::move(selection.bins.weights);
    matrix.weight_name = std::move(selection.bins.weight_name);
    read_pixels(cooler, selection.sizes, selection.range,
                [&matrix](std::size_t a, std::size_t b, double count) {
                    matrix.at(a, b) += count;
                    if (a != b) matrix.at(b, a) += count;
                });
    return matrix;
}

Contact_matrix read_cooler_pixels_here(const std::string& uri, const Genome_region& region,
                                       const Pixel_visit& visit, int threads, const Weight_choice& weights) {
    Selection selection = select_for_structure(uri, region, weights);
    const Cooler_uri& parts = selection.opened.parts;
    const Cooler_file cooler{parts.file, selection.opened.group.get(), selection.opened.file_bytes};
    if (visit) read_pixels(cooler, selection.sizes, selection.range, visit, threads);
    return std::move(selection.bins);
}

// A corrupt file can drive the HDF5 library into a crash or an endless allocation before any
// check here sees it, so every reading is first done in a child process under a memory bound,
// pixels and all but without a matrix; what it refuses, the reading here refuses with the same
// message.
void read_contained(const std::string& uri, const std::function<void()>& read) {
    // Messages name the file alone, without the group part of the uri.
    const std::string file = split_cooler_uri(uri).file;
    switch (run_contained(read, hdf5_library_name)) {
        // This covers a child that refused the file and a fork that failed, so the caller must
        // still do the reading itself and meet any refusal there.
        case Contained_outcome::finished:
            return;
        case Contained_outcome::library_fault:
            fail_with_file(file,
                           "cannot be read as a cooler file: the HDF5 library fails on it, so it is corrupt");
        case Contained_outcome::memory_bound:
            // The bound of 1 << 30 bytes shifted right by 20 prints as 1024 MB.
            fail_with_file(file, "cannot be read as a cooler file: reading it took more than " +
                                     std::to_string(contained_read_memory >> 20) +
                                     " MB of memory, so it is corrupt");
    }
}

// A file's time stamps are kept at the kernel's coarse clock, so a file written again within
// this long of its last writing may keep both its size and its time stamps.
constexpr std::int64_t same_stamp_seconds = 2;

// Names a selection of a file as it is now, so that a file written again (or another file put at
// its path) is probed again; "" for a file written too recently to be told apart that way.
std::string selection_key(const std::string& uri, const Genome_region& region, const Weight_choice& weights) {
    struct stat status {};
    if (::stat(split_cooler_uri(uri).file.c_str(), &status) != 0) return "";
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    if (static_cast<std::int64_t>(status.st_mtim.tv_sec) > now - same_stamp_seconds ||
        static_cast<std::int64_t>(status.st_ctim.tv_sec) > now - same_stamp_seconds)
        return "";
    return uri + '\n' + region.chrom + '\n' + weights.name + '\n' + std::to_string(region.ranged) + ' ' +
           std::to_string(region.start) + ' ' + std::to_string(region.end) + ' ' +
           std::to_string(region.open_end) + '\n' + std::to_string(status.st_dev) + ' ' +
           std::to_string(status.st_ino) + ' ' + std::to_string(status.st_size) + ' ' +
           std::to_string(status.st_mtim.tv_sec) + ' ' + std::to_string(status.st_mtim.tv_nsec) + ' ' +
           std::to_string(status.st_ctim.tv_sec) + ' ' + std::to_string(status.st_ctim.tv_nsec);
}

// A run reads a selection more than once (its bins, then its pixels), and the probe reads every
// pixel: one probe of each selection, as the file is, is enough for the process.
void probe_selection(const std::string& uri, const Genome_region& region, const Weight_choice& weights,
                     int threads = 1) {
    static std::set<std::string> probed;
    const std::string key = selection_key(uri, region, weights);
    if (!key.empty() && probed.count(key) != 0) return;
    read_contained(uri, [&] {
        read_cooler_pixels_here(
            uri, region, [](std::size_t, std::size_t, double) {}, threads, weights);
    });
    if (!key.empty()) probed.insert(key);
}

}  // namespace

std::int64_t cooler_bin_size(const std::string& uri) {
    // The value found in the child is lost with it, so the next line computes it again in this
    // process.
    read_contained(uri, [&] { read_bin_size(uri); });
    return read_bin_size(uri);
}

Contact_matrix read_cooler(const std::string& uri, const Genome_region& region, const Run_shape& shape,
                           const Weight_choice& weights) {
    probe_selection(uri, region, weights);
    return read_cooler_here(uri, region, shape, weights);
}

Contact_matrix read_cooler_pixels(const std::string& uri, const Genome_region& region,
                                  const Pixel_visit& visit, int threads, const Weight_choice& weights) {
    probe_selection(uri, region, weights, threads);
    return read_cooler_pixels_here(uri, region, visit, threads, weights);
}
