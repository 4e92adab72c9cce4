#include <zlib.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <regex>
#include <vector>

#include "accepted_counts.h"
#include "chromlat/input/contact_text_reader.h"
#include "fuzz_input.h"

namespace {

// A pair list sizes its matrix by the largest bin it names, so a short input can ask for
// gigabytes that the machine may well have; such inputs test the allocator, not the reader,
// and are left out: every number below 2048 and no exponent.
bool names_a_huge_bin(const std::uint8_t* data, std::size_t size) {
    constexpr unsigned long largest_bin = 2048;
    unsigned long value = 0;
    for (std::size_t k = 0; k < size; ++k) {
        const char c = static_cast<char>(data[k]);
        if (c == 'e' || c == 'E') return true;
        value = c >= '0' && c <= '9' ? value * 10 + static_cast<unsigned long>(c - '0') : 0;
        if (value >= largest_bin) return true;
    }
    return false;
}

// Compressed input is judged by what it inflates to; more than a small text is left out too.
bool inflates_to_a_huge_bin(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || data[0] != 0x1f || data[1] != 0x8b) return false;
    constexpr std::size_t largest_text = 1 << 16;
    std::vector<std::uint8_t> text(largest_text);
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 32) != Z_OK) return true;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    std::size_t produced = 0;
    int status = Z_OK;
    while (status == Z_OK || (status == Z_STREAM_END && stream.avail_in > 0)) {
        if (status == Z_STREAM_END) inflateReset(&stream);  // another member
        stream.next_out = text.data() + produced;
        stream.avail_out = static_cast<uInt>(largest_text - produced);
        status = inflate(&stream, Z_NO_FLUSH);
        produced = largest_text - stream.avail_out;
        if (produced == largest_text) {
            inflateEnd(&stream);
            return true;
        }
        if (status == Z_BUF_ERROR) break;
    }
    inflateEnd(&stream);
    return names_a_huge_bin(text.data(), produced);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (names_a_huge_bin(data, size) || inflates_to_a_huge_bin(data, size)) return 0;
    fuzz_input input(data, size);
    // a refused matrix may name the token that cut a row short
    static const std::string stray_token =
        "(File :< [^\n]* >line [0-9]+ holds \"[^\n]*\", which is not a number\n)?";
    static const std::regex allowed(
        "(" + std::string("File :< [^\n]* >has an empty row\nFile :< [^\n]* >line [0-9]+ [^\n]+\n") +
        "|n is [0-9]+\ns is [0-9]+\nFile :< [^\n]* >has two different size rows\\.\\.\\.\n" + stray_token +
        "|The number of rows and columns is different\\.\\.\\.\n" + stray_token +
        "|File :< [^\n]* >line [0-9]+ [^\n]+\n" + "|File :< [^\n]* >[^\n]*too large[^\n]*\n" +
        "|File :< [^\n]* >has [0-9]+ (bins|columns|columns or more): the run needs about [0-9]+ MB at its "
        "peak, [^\n]*\n" +
        "|File :< [^\n]* >is too large to read: the memory of this machine ran out\n" +
        "|File :< [^\n]* >is truncated: its gzip data ends in the middle\n" +
        "|File :< [^\n]* >is a 4DN pairs file[^\n]*\n" + "|File :< [^\n]* >holds no contact within [^\n]*\n" +
        "|File :< [^\n]* >is not valid gzip data \\([^\n]*\\)\n" + "|File :< [^\n]* >read error[^\n]*\n" +
        "|File :< [^\n]* >is a 4DN pairs file of read pairs, which names no bins: [^\n]*\n" +
        "|File :< [^\n]* >holds [0-9]+ chromosomes \\([^\n]*\\); choose one with -chrom NAME or -chrom "
        "NAME:START-END\n)");
    try {
        const Contact_matrix matrix = read_contact_text(input.path());
        abort_unless_accepted_counts(matrix);
        if (!input.console().empty()) std::abort();
    } catch (const fatal_error& error) {
        input.check_fatal(error, allowed);
    }
    return 0;
}
