/*
 * Sends each fuzz input through a real file to read_correlation2 and aborts unless one of two
 * things happens: it returns a square matrix of finite numbers and leaves the console empty, or it
 * throws a fatal_error with status 1 whose whole console text matches the allowed pattern.
 */
#include <cstddef>
#include <cstdint>
#include <regex>

#include "chromlat/input/read_correlation2.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input input(data, size);
    const std::string file = "File :< " + input.path() + " >";
    // a refused matrix may name the token that cut a row short
    static const std::string stray_token =
        "(File :< [^\n]* >line [0-9]+ holds \"[^\n]*\", which is not a number\n)?";
    static const std::regex allowed(
        "(" + std::string("File :< [^\n]* >has an empty row\nFile :< [^\n]* >line [0-9]+ [^\n]+\n") +
        "|n is [0-9]+\ns is [0-9]+\nFile :< [^\n]* >has two different size rows\\.\\.\\.\n" + stray_token +
        "|The number of rows and columns is different\\.\\.\\.\n" + stray_token +
        "|File :< [^\n]* >[^\n]*too large[^\n]*\n" +
        "|File :< [^\n]* >is too large to read: the memory of this machine ran out\n)");
    try {
        DistanceMatrix matrix = read_correlation2(input.path());
        // An accepted matrix is square and holds only finite numbers.
        for (const auto& row : matrix) {
            if (row.size() != matrix.size()) std::abort();
            // Subtracting a value from itself gives 0 only for a finite number; NaN and both
            // infinities give NaN, which the negated comparison catches.
            for (double value : row)
                if (!(value - value == 0.0)) std::abort();
        }
        if (!input.console().empty()) std::abort();
    } catch (const fatal_error& error) {
        input.check_fatal(error, allowed);
    }
    return 0;
}
