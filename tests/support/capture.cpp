/*
 * Runs a function or the built program in a forked child and reports how it ended and what it
 * wrote, with helpers for temporary folders and files beside it. The run functions all pass
 * through run_forked, which sends the child's output to files in a temp_dir, lets wait_for poll
 * until the child ends or its time is up, and then reads the files back. Files rather than pipes
 * mean that a child with much output never blocks while the parent only waits.
 */
#include "support/capture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// Permissions are checked when a file is opened, so a child that gives up root afterwards can
// still write through this descriptor.
int open_capture_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    return fd;
}

// Waits for pid, killing it after timeout_seconds; fills the ending fields of outcome.
void wait_for(pid_t pid, int timeout_seconds, child_outcome& outcome) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    int status = 0;
    while (true) {
        // WNOHANG makes waitpid return at once with 0 while the child is running, so the deadline
        // is looked at about every 2 ms.
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            // The killed child has been reaped by now, so no zombie stays behind; exited remains
            // false and exit_status -1.
            outcome.timed_out = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    outcome.exited = WIFEXITED(status);
    if (outcome.exited) outcome.exit_status = WEXITSTATUS(status);
}

}  // namespace

namespace {

std::string make_temp_dir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X's in place, which is why the
    // pattern is copied into a writable buffer ending in a null byte.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/chromlat_test_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return buffer.data();
}

}  // namespace

temp_dir::temp_dir() : path(make_temp_dir()), owner(static_cast<int>(::getpid())) {}

// Tests take permissions away to check refusals; they are given back so that everything goes.
temp_dir::~temp_dir() {
    // A forked child holds a copy of this object with the parent's process id in owner, so it
    // leaves the folder to the parent.
    if (static_cast<int>(::getpid()) != owner) return;
    namespace fs = std::filesystem;
    std::error_code ignored;
    // The top folder comes first, since it cannot be listed without read permission. Inside the
    // loop a folder gets its permissions back before the iterator steps into it. Errors are
    // ignored so that the destructor does not throw.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto entry = fs::recursive_directory_iterator(path, ignored);
         entry != fs::recursive_directory_iterator(); entry.increment(ignored)) {
        // Changing permissions follows symbolic links, so links are skipped; otherwise a folder
        // outside this one could be altered.
        if (entry->is_directory(ignored) && !entry->is_symlink(ignored))
            fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path, ignored);
}

// A file that cannot be opened reads as an empty string, so use file_exists to tell a missing file
// from an empty one.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

bool file_exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string source_path(const std::string& relative) {
    return std::string(CHROMLAT_SOURCE_DIR) + "/" + relative;
}

std::string with_path(std::string text, const std::string& path) {
    // The search goes on after the inserted path, so a capital P within the path itself is not
    // replaced again.
    for (std::size_t at = text.find('P'); at != std::string::npos; at = text.find('P', at + path.size())) {
        text.replace(at, 1, path);
    }
    return text;
}

temp_file::temp_file(const std::string& name, const std::string& content)
    : dir(folder.path), path(folder.file(name)) {
    write_file(path, content);
}

namespace {

// Forks; the child writes its standard output and error to files, runs body and never returns.
// The parent waits (killing the child after timeout_seconds) and collects what it wrote.
template <class Body>
child_outcome run_forked(int timeout_seconds, const Body& body) {
    temp_dir capture;
    std::string out_path = capture.file("out"), err_path = capture.file("err");
    // Text still buffered at the fork would be copied into the child and turn up in its captured
    // output.
    std::cout.flush();
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(open_capture_file(out_path), STDOUT_FILENO);
        ::dup2(open_capture_file(err_path), STDERR_FILENO);
        // body has to end the process itself, or the child would carry on with the parent's code
        // below.
        body();
    }
    child_outcome outcome;
    wait_for(pid, timeout_seconds, outcome);
    outcome.out = read_file(out_path);
    outcome.err = read_file(err_path);
    return outcome;
}

}  // namespace

child_outcome run_in_child(const std::function<void()>& fn) {
    return run_forked(300, [&] {
        fn();
        std::cout.flush();
        std::fflush(nullptr);
        std::exit(0);
    });
}

child_outcome run_in_child_unprivileged(const std::function<void()>& fn) {
    return run_forked(300, [&] {
        // The group is changed first, because a process that has given up root may no longer
        // change it.
        if (::geteuid() == 0 && (::setgid(unprivileged_uid) != 0 || ::setuid(unprivileged_uid) != 0))
            ::_exit(126);
        fn();
        std::cout.flush();
        std::fflush(nullptr);
        std::exit(0);
    });
}

std::string capture_stdout(const std::function<void()>& fn) {
    std::ostringstream sink;
    std::streambuf* saved = std::cout.rdbuf(sink.rdbuf());
    try {
        fn();
    } catch (...) {
        // cout must get its own buffer back before sink is destroyed, also when fn throws. Only
        // writes through std::cout are caught, not those of printf.
        std::cout.rdbuf(saved);
        throw;
    }
    std::cout.rdbuf(saved);
    return sink.str();
}

namespace {

child_outcome run_binary(const std::vector<std::string>& args, const std::string& cwd, int timeout_seconds,
                         bool unprivileged, const std::function<void()>& prepare_child = nullptr) {
    std::vector<std::string> argv_text{CHROMLAT_BINARY};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers refer into argv_text, which must not change or go away before execv has used
    // them.
    for (auto& text : argv_text) argv.push_back(text.data());
    argv.push_back(nullptr);
    return run_forked(timeout_seconds, [&] {
        // Standard input is empty, so a program that reads it meets the end at once instead of
        // waiting for a terminal.
        int null_in = ::open("/dev/null", O_RDONLY);
        ::dup2(null_in, STDIN_FILENO);
        if (unprivileged && ::geteuid() == 0 &&
            (::setgid(unprivileged_uid) != 0 || ::setuid(unprivileged_uid) != 0))
            ::_exit(126);
        // The folder is entered after root is given up, so it must be reachable by the
        // unprivileged user. Status 127 stands for a failure here as well as for a program that
        // cannot be started.
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
        if (prepare_child) prepare_child();
        ::execv(argv[0], argv.data());
        ::_exit(127);
    });
}

}  // namespace

child_outcome run_chromlat_binary(const std::vector<std::string>& args, const std::string& cwd,
                                  int timeout_seconds) {
    return run_binary(args, cwd, timeout_seconds, false);
}

child_outcome run_chromlat_binary_unprivileged(const std::vector<std::string>& args, const std::string& cwd,
                                               int timeout_seconds) {
    return run_binary(args, cwd, timeout_seconds, true);
}

child_outcome run_chromlat_binary_prepared(const std::vector<std::string>& args, const std::string& cwd,
                                           int timeout_seconds, const std::function<void()>& prepare_child) {
    return run_binary(args, cwd, timeout_seconds, false, prepare_child);
}
