#pragma once

#include <cstddef>
#include <new>
#include <string>

// What decides a run's peak memory besides its bead count, known from the options before any
// input is read.
struct Run_shape {
    bool two_stage = false;
    std::size_t band_width = 0;    // two stages keeping the fine targets as a band this wide; 0: dense
    std::size_t coarse_beads = 0;  // two stages from -i2: its beads; 0: one per ten fine beads
    double kept_pixels = 0.0;      // a band's pixels held for the iterative correction (banded_balancing.h)
    int runs_at_once = 1;          // runs of an ensemble annealing at the same time
    int threads = 1;               // threads started at once (completion, the ensemble)
    double scored_pairs = 0.0;     // the most pairs a scoring holds at once; 0: nothing is scored
    bool picture = false;          // -png
    int kept_chains = 0;           // -ensemble: runs whose final chains are held to be compared
    std::string remedy;            // how the run could need less, for the refusal
};

// An upper bound of the bytes a run of this shape holds at its peak beyond the program itself;
// beads: the final chain's (the fine chain's in two stages).
double run_peak_bytes(const Run_shape& shape, double beads);

// Ends the run, naming the file of count things (bins, rows) that make the chain, when
// run_peak_bytes does not fit in the room the machine and the process's limits leave: refusing
// early beats dying inside the allocator after minutes of work.
void check_run_fits_in_memory(const std::string& path, const std::string& count, const Run_shape& shape,
                              double beads);

// Ends the run, naming the file, when a size x size matrix of doubles would not fit in the
// physical memory of this machine.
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
