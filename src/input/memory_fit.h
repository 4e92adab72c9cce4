#pragma once

#include <new>
#include <string>

// Ends the run, naming the file, when a size x size matrix of doubles would not fit in the
// physical memory of this machine: refusing early beats dying inside the allocator.
void check_matrix_fits_in_memory(const std::string& path, double size);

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
