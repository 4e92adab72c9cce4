#pragma once

#include <functional>
#include <ostream>
#include <string>

// The one way every output file of a run is written.
//
// A regular file, or a path where nothing is yet, is written to a temporary file in the same
// directory, which is renamed into place only once all of it was written and closed without
// error: a failed or interrupted run leaves the previous file as it was, never a cut-off one.
// The temporary file's name is shortened to fit where the file's own name is near the limit;
// where no temporary file can be made at all, nothing is written and the file is kept.
// A symbolic link is followed, so the file it points to is the one replaced.
// Anything else (a device such as /dev/null or /dev/stdout, a pipe, a process substitution,
// any path under /dev/ or /proc/) is written directly, as a stream.
// Either way the stream is checked after writing and after closing.
//
// Usage: if (!write_output_file(path, [&](std::ostream& out) { out << ...; })) return 1;

using Content_writer = std::function<void(std::ostream& out)>;

struct Output_result {
    bool opened = false;  // the file, or its temporary, could be opened for writing
    std::string problem;  // "File :< path >..." saying what went wrong; empty on success

    bool written() const { return problem.empty(); }
};

// Writes the file and says how it went; prints nothing.
Output_result try_write_output_file(const std::string& path, const Content_writer& write_content);

// Writes the file; on failure prints the problem as one line on standard output and returns
// false: the caller ends the run with exit status 1.
bool write_output_file(const std::string& path, const Content_writer& write_content);

// Whether path is written directly rather than through a temporary file.
bool written_directly(const std::string& path);

// The path a write replaces: path with every symbolic link along the last component
// followed (the target need not exist). path itself when it is no link.
std::string output_target(const std::string& path);

// The directory part of a path: "." for a bare name, "/" for a name in the root.
std::string directory_of(const std::string& path);
