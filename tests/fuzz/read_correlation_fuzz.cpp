#include <cstddef>
#include <cstdint>
#include <regex>

#include "chromlat/input/read_correlation.h"
#include "fuzz_input.h"

// Resolutions of 1 and 10 Mb keep the largest accepted matrix (positions below 2^31) small
// enough for the fuzzer's memory limit; the size refusal has unit tests of its own.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const double resolution = (data[0] & 1) ? 1.0 : 10.0;
    fuzz_input input(data + 1, size - 1);
    static const std::regex allowed("File :< [^\n]* >[^\n]+\n(File :< [^\n]* >line [0-9]+ [^\n]+\n)?");
    try {
        DistanceMatrix contacts = read_correlation(resolution, input.path());
        for (std::size_t a = 0; a < contacts.size(); ++a) {
            if (contacts[a].size() != contacts.size() || contacts[a][a] != 0.0) std::abort();
            for (std::size_t b = 0; b < contacts.size(); ++b)
                if (contacts[a][b] != contacts[b][a] || (contacts[a][b] != 0.0 && contacts[a][b] != 1.0))
                    std::abort();
        }
    } catch (const fatal_error& error) {
        input.check_fatal(error, allowed);
    }
    return 0;
}
