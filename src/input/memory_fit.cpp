/*
 * Refuses a square matrix of doubles that exceeds the machine's physical memory, and words the
 * failure when memory runs out. The total is compared, not what is free, so passing the check does
 * not guarantee the allocation.
 */
#include "input/memory_fit.h"

#include <unistd.h>

#include <cmath>
#include <sstream>

#include "messages/fatal.h"

namespace {

double physical_memory_bytes() {
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long page_size = ::sysconf(_SC_PAGESIZE);
    // An unknown memory size counts as infinite, so the check then lets every finite request
    // through.
    if (pages <= 0 || page_size <= 0) return INFINITY;
    return static_cast<double>(pages) * static_cast<double>(page_size);
}

}  // namespace

std::string matrix_size_text(double size) {
    std::ostringstream text;
    // Below 1e18 the cast fits a long long and prints every digit; larger values keep the stream's
    // short form.
    if (size < 1e18) {
        text << static_cast<long long>(size);
    } else {
        text << size;
    }
    return text.str();
}

void check_matrix_fits_in_memory(const std::string& path, double size, double copies) {
    double bytes = copies * size * size * static_cast<double>(sizeof(double));
    if (bytes <= physical_memory_bytes()) return;
    std::string n = matrix_size_text(size);
    const std::string matrices = copies == 1.0 ? "a " : matrix_size_text(copies) + " copies of a ";
    fail_with_file(path,
                   "needs " + matrices + n + " x " + n + " matrix, more than the memory of this machine");
}

void fail_out_of_memory(const std::string& path) {
    fail_with_file(path, "is too large to read: the memory of this machine ran out");
}
