#pragma once

#include <functional>

// Calls run_one(k) once for every k from 1 to runs, on at most `threads` threads; runs are
// handed out in increasing k as threads come free. The first exception a run throws stops
// the handing out and is rethrown here once every started run has ended. With more than one
// thread, large memory blocks are from then on given back to the system when freed (with
// glibc), so that memory does not grow with the threads.
void run_on_threads(int runs, int threads, const std::function<void(int run)>& run_one);
