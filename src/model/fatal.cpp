/*
 * Flushes standard output, then throws or exits with the given status.
 */
#include "model/fatal.h"

#include <cstdlib>
#include <iostream>

void fatal_exit(int status) {
    std::cout.flush();
#ifdef CHROMLAT_FATAL_THROWS
    throw fatal_error{status};
#else
    std::exit(status);
#endif
}
