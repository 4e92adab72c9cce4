#include "chromlat/input/read_contacts.h"

#include <cstring>
#include <memory>

#include "chromlat/input/byte_stream.h"
#include "chromlat/input/contact_text_reader.h"
#include "chromlat/input/cooler_reader.h"
#include "chromlat/input/hic_reader.h"
#include "chromlat/messages/fatal.h"

namespace {

constexpr char hdf5_signature[] = "\211HDF\r\n\032\n";
constexpr std::size_t hdf5_signature_size = 8;

// A file format told by its first bytes. Such a file is read in place, so one through a pipe or
// compressed is refused.
struct Signed_format {
    const char* signature;
    std::size_t size;
    const char* name;       // "a NAME is read in place"
    const char* described;  // "is a DESCRIBED read through a pipe"
};

constexpr char hic_magic[] = "HIC";  // with its terminating NUL
constexpr Signed_format cooler_format{hdf5_signature, hdf5_signature_size, "cooler", "cooler (HDF5)"};
constexpr Signed_format hic_format{hic_magic, 4, ".hic file", ".hic file"};

// Whether the input begins with the format's signature, told without using up a pipe.
bool begins_with_signature(const std::string& path, const Signed_format& format) {
    const std::shared_ptr<Byte_stream> stream = open_input_stream(path);
    if (!stream) fail_with_file(path, "open error");
    const std::string head = stream->peek(format.size);
    if (head.size() < format.size || std::memcmp(head.data(), format.signature, format.size) != 0)
        return false;
    if (stream->gzip)
        fail_with_file(path, std::string("is a gzip-compressed ") + format.name + "; a " + format.described +
                                 " is read uncompressed: gunzip it first");
    if (!stream->reopenable)
        fail_with_file(path, std::string("is a ") + format.described +
                                 " read through a pipe or standard input; a " + format.name +
                                 " is read in place: give the path of the file");
    return true;
}

// A cooler: a URI with a group (that is no .hic file's), or data that begins with the HDF5 signature.
bool is_cooler_path(const std::string& path) {
    if (!split_cooler_uri(path).group.empty()) return !is_hic_input(path);
    return begins_with_signature(path, cooler_format);
}

bool is_hic_path(const std::string& path) {
    if (!split_cooler_uri(path).group.empty()) return is_hic_input(path);
    return begins_with_signature(path, hic_format);
}

}  // namespace

void check_no_weights_given(const std::string& path, const Weight_choice& weights) {
    if (!weights.given) return;
    fail_with_file(path,
                   "is a text contact file, which holds no weights; -weight picks a weight column of a "
                   "cooler or a normalization vector of a .hic file");
}

Contact_matrix read_contacts(const std::string& path, const std::string& chrom, const Run_shape& shape,
                             std::int64_t pairs_bin_size, const Weight_choice& weights) {
    const Genome_region region = chrom.empty() ? Genome_region{} : parse_region(chrom);
    if (is_hic_path(path)) return read_hic(path, region, shape, weights);
    if (is_cooler_path(path)) return read_cooler(path, region, shape, weights);
    check_no_weights_given(path, weights);
    return read_contact_text(path, region, shape, pairs_bin_size);
}

std::int64_t contact_bin_size(const std::string& path) {
    if (is_hic_path(path)) return hic_bin_size(path);
    if (is_cooler_path(path)) return cooler_bin_size(path);
    return contact_text_bin_size(path);
}

bool contacts_name_their_bins(const std::string& path) { return contact_bin_size(path) > 0; }
