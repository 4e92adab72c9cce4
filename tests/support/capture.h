#pragma once

#include <functional>
#include <string>
#include <vector>

// How a child process ended and what it wrote.
struct child_outcome {
    bool exited = false;   // ended through exit; false when killed by a signal or timed out
    int exit_status = -1;  // valid when exited
    bool timed_out = false;
    std::string out;  // everything written to standard output
    std::string err;  // everything written to standard error
};

// Runs fn in a forked child with standard output and error captured. A fn that returns
// normally ends the child with status 0; fatal conditions end it with their own status.
child_outcome run_in_child(const std::function<void()>& fn);

// The same, fn run under an unprivileged user id when this process is root, so that file
// permissions bind as they do for users; the child ends with status 126 when it cannot drop.
child_outcome run_in_child_unprivileged(const std::function<void()>& fn);

// Runs fn in this process and returns what it wrote to std::cout.
std::string capture_stdout(const std::function<void()>& fn);

// Runs the built chromlat binary with the given arguments in the working directory cwd
// (the current one when empty), killing it after timeout_seconds.
child_outcome run_chromlat_binary(const std::vector<std::string>& args, const std::string& cwd = "",
                                  int timeout_seconds = 120);

// The same, run under an unprivileged user id when this process is root, so that file
// permissions bind as they do for users (the folders used must be reachable by that user).
constexpr unsigned unprivileged_uid = 65534;
child_outcome run_chromlat_binary_unprivileged(const std::vector<std::string>& args,
                                               const std::string& cwd = "", int timeout_seconds = 120);

// A fresh, empty folder under the system's temporary folder, removed with all it holds when
// the object goes. Only the process that made it removes it, so forked children end freely.
struct temp_dir {
    std::string path;
    int owner;  // process id

    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// The same, with prepare_child run in the child just before the program starts (to set a
// resource limit or a signal's disposition, which the program inherits).
child_outcome run_chromlat_binary_prepared(const std::vector<std::string>& args, const std::string& cwd,
                                           int timeout_seconds, const std::function<void()>& prepare_child);

// Files and folders for tests.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
bool file_exists(const std::string& path);
std::string source_path(const std::string& relative);  // a path inside the source tree

// Every "P" of an expected message replaced by the path of the file it is about.
std::string with_path(std::string text, const std::string& path);

// A file written for one test and removed with its folder afterwards.
struct temp_file {
    temp_dir folder;
    std::string dir;
    std::string path;
    temp_file(const std::string& name, const std::string& content);
    temp_file(const temp_file&) = delete;
    temp_file& operator=(const temp_file&) = delete;
};
