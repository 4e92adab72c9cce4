#pragma once

// Every fatal condition ends the process through here, after its message has been written
// to standard output, so that nothing is lost in a buffer.
//
// The fuzz build defines CHROMLAT_FATAL_THROWS so that a fatal condition unwinds as a
// fatal_error instead of ending the fuzzing process; the shipped program always exits.
struct fatal_error {
    int status;
};

[[noreturn]] void fatal_exit(int status = 1);
