#include <cmath>
#include <cstddef>
#include <cstdint>
#include <regex>

#include "accepted_counts.h"
#include "chromlat/input/cooler_reader.h"
#include "fuzz_input.h"

// HDF5 bytes mutated from small valid coolers (make_cooler_seeds.py): whatever they hold, the
// reader either gives a matrix a run can use or ends with one line naming the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input input(data, size);
    static const std::regex allowed("File :< [^\n]* >[^\n]+\n");
    try {
        const Contact_matrix matrix = read_cooler(input.path(), parse_region("chr1"));
        // An accepted cooler matrix also names one bin of at least one base pair per row, in order.
        abort_unless_accepted_counts(matrix);
        if (matrix.size < 2 || matrix.bins.size() != matrix.size) std::abort();
        if (!matrix.weights.empty() && matrix.weights.size() != matrix.size) std::abort();
        for (std::size_t i = 0; i < matrix.size; ++i) {
            const Genome_bin& bin = matrix.bins[i];
            if (bin.chrom != "chr1" || bin.start < 0 || bin.end <= bin.start) std::abort();
            if (i > 0 && bin.start < matrix.bins[i - 1].end) std::abort();
            if (!matrix.weights.empty() && matrix.weights[i] < 0.0) std::abort();
        }
        if (!input.console().empty()) std::abort();
    } catch (const fatal_error& error) {
        input.check_fatal(error, allowed);
    }
    return 0;
}
