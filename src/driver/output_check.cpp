#include "driver/output_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "messages/fatal.h"

namespace {

std::string directory_of(const std::string& path) {
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string framed(const std::string& path, const char* reason) {
    return file_message(path, std::string("cannot be written: ") + reason);
}

std::string directory_problem(const std::string& path) {
    struct stat info {};
    std::string directory = directory_of(path);
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return framed(path, "its directory does not exist");
    }
    if (::access(directory.c_str(), W_OK | X_OK) != 0) return framed(path, "its directory is not writable");
    return "";
}

}  // namespace

std::string output_path_problem(const std::string& path) {
    if (path.empty()) return framed(path, "the path is empty");
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return framed(path, "it is a directory");
        if (::access(path.c_str(), W_OK) != 0) return framed(path, "the file is not writable");
        return "";
    }
    if (errno == ENOTDIR) return framed(path, "its directory does not exist");
    if (errno != ENOENT) return framed(path, "its directory cannot be searched");
    if (path.back() == '/') return framed(path, "it names a directory that does not exist");
    return directory_problem(path);
}

void check_output_path(const std::string& path) {
    std::string problem = output_path_problem(path);
    if (!problem.empty()) fail(problem);
}
