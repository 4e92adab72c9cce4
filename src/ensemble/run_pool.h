#pragma once

#include <cstddef>
#include <functional>

// Calls run_one(k) once for every k from 1 to runs, on at most `threads` threads; runs are
// handed out in increasing k as threads come free. The first exception a run throws stops
// the handing out and is rethrown here once every started run has ended. With more than one
// thread, large memory blocks are from then on given back to the system when freed (with
// glibc), so that memory does not grow with the threads.
void run_on_threads(int runs, int threads, const std::function<void(int run)>& run_one);

// Calls part(first, last) for the ranges [0, per_share), [per_share, 2 per_share), ... that
// cover [0, items), handed out over at most `threads` threads as run_on_threads hands out runs.
void run_in_shares(std::size_t items, std::size_t per_share, int threads,
                   const std::function<void(std::size_t first, std::size_t last)>& part);
