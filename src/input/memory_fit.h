#pragma once

#include <new>
#include <string>

// A run from contacts holds about three size x size matrices of doubles at its peak (measured
// at 2,000 and 4,000 bins, one and two stages: 3.02 copies): the counts or the targets made of
// them, and the run's target block with its single-precision weights.
inline constexpr double contact_run_matrix_copies = 3.0;

// Ends the run, naming the file, when copies size x size matrices of doubles would not fit in
// the physical memory of this machine: refusing early beats dying inside the allocator.
void check_matrix_fits_in_memory(const std::string& path, double size, double copies = 1.0);

// A matrix size as the messages write it: whole numbers in full, huge ones in exponent form.
std::string matrix_size_text(double size);

// Ends the run with a message naming the file whose reading ran out of memory.
[[noreturn]] void fail_out_of_memory(const std::string& path);

// read(), with std::bad_alloc turned into that message and exit status 1.
template <class Read>
auto read_within_memory(const std::string& path, const Read& read) -> decltype(read()) {
    try {
        return read();
    } catch (const std::bad_alloc&) {
        fail_out_of_memory(path);
    }
}
