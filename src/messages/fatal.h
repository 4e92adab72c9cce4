#pragma once

#include <exception>
#include <string>

// Every fatal condition ends the process through here, after its message has been written
// to standard output, so that nothing is lost in a buffer.
//
// It unwinds as a fatal_error instead where the process must go on: in the fuzz build, which
// defines CHROMLAT_FATAL_THROWS, and in a caller that runs chromlat in its own process (the
// Python module) and asks for it with set_fatal_unwinds. The program always exits.
struct fatal_error {
    int status;
    std::string message;  // the text given to fail; empty from fatal_exit
};

// Process-wide, not per thread: the runs of an ensemble fail on their own threads.
void set_fatal_unwinds(bool unwinds);

[[noreturn]] void fatal_exit(int status = 1);

// The one way a run is refused or fails: writes text, then end, to standard output and ends
// the process with status 1.
[[noreturn]] void fail(const std::string& text, const char* end = "\n");

// A message about an input or output file: "File :< path >text".
std::string file_message(const std::string& path, const std::string& text);

// fail(file_message(path, text)).
[[noreturn]] void fail_with_file(const std::string& path, const std::string& text);

// What main answers an exception no part of the run caught: its message on standard output,
// and exit status 1 instead of an abort. Returns 1.
int report_uncaught(std::exception_ptr error);
