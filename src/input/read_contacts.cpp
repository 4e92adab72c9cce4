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

// Whether the input is a cooler, told without using up a pipe: a URI with a group, or data that
// begins with the HDF5 signature. HDF5 files are read in place, so a cooler through a pipe or
// compressed is refused.
bool is_cooler_path(const std::string& path) {
    if (!split_cooler_uri(path).group.empty()) return !is_hic_input(path);
    const std::shared_ptr<Byte_stream> stream = open_input_stream(path);
    if (!stream) fail_with_file(path, "open error");
    const std::string head = stream->peek(hdf5_signature_size);
    if (head.size() < hdf5_signature_size ||
        std::memcmp(head.data(), hdf5_signature, hdf5_signature_size) != 0)
        return false;
    if (stream->gzip)
        fail_with_file(path,
                       "is a gzip-compressed cooler; a cooler (HDF5) is read uncompressed: gunzip it first");
    if (!stream->reopenable)
        fail_with_file(path,
                       "is a cooler (HDF5) read through a pipe or standard input; a cooler is read in place: "
                       "give the path of the file");
    return true;
}

constexpr char hic_magic[] = "HIC";  // with its terminating NUL
constexpr std::size_t hic_magic_size = 4;

// Whether the input is a .hic file, told without using up a pipe; like a cooler, one is read in
// place, so one through a pipe or compressed is refused.
bool is_hic_path(const std::string& path) {
    if (!split_cooler_uri(path).group.empty()) return is_hic_input(path);
    const std::shared_ptr<Byte_stream> stream = open_input_stream(path);
    if (!stream) fail_with_file(path, "open error");
    const std::string head = stream->peek(hic_magic_size);
    if (head.size() < hic_magic_size || std::memcmp(head.data(), hic_magic, hic_magic_size) != 0)
        return false;
    if (stream->gzip)
        fail_with_file(path,
                       "is a gzip-compressed .hic file; a .hic file is read uncompressed: gunzip it first");
    if (!stream->reopenable)
        fail_with_file(path,
                       "is a .hic file read through a pipe or standard input; a .hic file is read in place: "
                       "give the path of the file");
    return true;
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
