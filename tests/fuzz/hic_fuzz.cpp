#include <cmath>
#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>

#include "accepted_counts.h"
#include "chromlat/input/hic_reader.h"
#include "fuzz_input.h"

namespace {

// A header names its chromosomes' lengths and bin sizes, and a matrix of that many bins is made
// before any block is read: a few bytes can ask for gigabytes that the machine may well have.
// Such inputs test the allocator, not the reader, and are left out: at most 2048 bins.
constexpr std::int64_t largest_bins = 2048;

bool asks_for_huge_matrices(const Hic_contents& contents) {
    for (const Hic_chromosome& chromosome : contents.chromosomes)
        for (const std::int64_t size : contents.resolutions)
            if (chromosome.length / size >= largest_bins) return true;
    return false;
}

void check_accepted(const Contact_matrix& matrix) {
    abort_unless_accepted_counts(matrix);
    if (matrix.bins.size() != matrix.size) std::abort();
    if (!matrix.weights.empty() && matrix.weights.size() != matrix.size) std::abort();
    for (const double weight : matrix.weights)
        if (!(weight > 0.0) && !std::isnan(weight)) std::abort();
}

}  // namespace

// .hic bytes mutated from the small files of both versions (make_synthetic_hic.py): whatever
// they hold, the reader reads the file's first chromosome at its first resolution, raw and with
// the KR vector, or refuses it with one of its messages.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input input(data, size);
    static const std::regex allowed(
        "(Note: [^\n]*\n)?"
        "(File :< [^\n]* >(is a corrupt \\.hic file: [^\n]*|is not a \\.hic file[^\n]*|is a \\.hic file of "
        "format "
        "version -?[0-9]+; chromlat reads versions 8 and 9|holds [^\n]*|has no [^\n]*|the selection of "
        "[^\n]* "
        "holds [0-9]+ bins?; a structure needs at least 2 beads|the region [^\n]* lies outside [^\n]*|read "
        "error|"
        "has [0-9]+ bins: the run needs about [0-9]+ MB at its peak, [^\n]*|is too large to read: "
        "[^\n]*)\n)");
    try {
        const Hic_contents contents = read_hic_contents(input.path());
        if (asks_for_huge_matrices(contents) || contents.chromosomes.empty() || contents.resolutions.empty())
            return 0;
        const std::string uri = input.path() + "::/resolutions/" + std::to_string(contents.resolutions[0]);
        const Genome_region region{contents.chromosomes[0].name};
        check_accepted(read_hic(uri, region));
        check_accepted(read_hic(uri, region, {}, parse_weight_choice("KR")));
    } catch (const fatal_error& error) {
        input.check_fatal(error, allowed);
    }
    return 0;
}
