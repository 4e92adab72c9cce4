#include "chromlat/output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "chromlat/messages/fatal.h"
#include "chromlat/output/temporary_files.h"

namespace {

constexpr int most_links_followed = 40;  // the kernel's own limit (ELOOP)
constexpr int temporary_name_attempts = 100;
constexpr long usual_name_max = 255;        // bytes of one file name, where pathconf cannot tell
constexpr std::size_t stem_hash_size = 16;  // hexadecimal digits standing for a cut part of the name

std::atomic<unsigned> temporary_counter{0};

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::string reason_text(int error) { return error != 0 ? std::strerror(error) : "the write failed"; }

Output_result failure(const std::string& path, bool opened, const std::string& what, int error) {
    return Output_result{opened, file_message(path, what + ": " + reason_text(error))};
}

// Writes all content to an open stream and closes it, checking after each.
Output_result finish_stream(std::ofstream& file, const std::string& path,
                            const Content_writer& write_content) {
    errno = 0;
    write_content(file);
    file.flush();
    if (file.fail()) return failure(path, true, "could not be written", errno);
    errno = 0;
    file.close();
    if (file.fail()) return failure(path, true, "could not be written", errno);
    return Output_result{true, ""};
}

Output_result write_in_place(const std::string& path, const Content_writer& write_content) {
    errno = 0;
    std::ofstream file(path, std::ios::out | std::ios::trunc);
    if (!file.is_open()) return failure(path, false, "cannot be opened for writing", errno);
    return finish_stream(file, path, write_content);
}

std::string hex_hash(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char byte : text) hash = (hash ^ byte) * 1099511628211ull;
    char digits[stem_hash_size + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

// "." + base + suffix, with base cut and followed by a hash of the whole of it when that
// would be longer than a file name of the directory may be: a name near the limit still
// gets a temporary file beside it.
std::string temporary_name(const std::string& directory, const std::string& base, const std::string& suffix) {
    const long name_max = ::pathconf(directory.c_str(), _PC_NAME_MAX);
    const std::size_t longest = static_cast<std::size_t>(name_max > 0 ? name_max : usual_name_max);
    std::string name(1, '.');
    if (1 + base.size() + suffix.size() <= longest) {
        name.append(base);
    } else {
        name.append(base, 0, longest - std::min(longest, 2 + stem_hash_size + suffix.size()));
        name.append(1, '~').append(hex_hash(base));
    }
    return name.append(suffix);
}

// Creates an empty, new file beside target, with the mode target already has (or the
// process's default one for a new file); returns its path, or "" with errno set when none
// can be made.
std::string create_temporary_beside(const std::string& target) {
    std::string directory = directory_of(target);
    std::string base = target.substr(target.find_last_of('/') + 1);
    struct stat existing {};
    bool replaces = ::stat(target.c_str(), &existing) == 0;
    for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
        const std::string suffix =
            ".chromlat-" + std::to_string(::getpid()) + "-" + std::to_string(temporary_counter++);
        std::string name = directory + "/" + temporary_name(directory, base, suffix);
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return "";
        if (replaces) ::fchmod(fd, existing.st_mode & 07777);
        ::close(fd);
        return name;
    }
    errno = EEXIST;
    return "";
}

// Without a temporary file nothing is written: writing in place would cut the earlier file
// short as soon as anything fails.
Output_result no_temporary(const std::string& path, int error) {
    struct stat info {};
    if (::stat(output_target(path).c_str(), &info) != 0)
        return failure(path, false, "cannot be opened for writing", error);
    Output_result result =
        failure(path, false, "cannot be written: no temporary file can be made beside it", error);
    result.problem += "; the earlier file is kept as it was";
    return result;
}

// The data reaches the disk before the rename makes it the file.
bool sync_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

Output_result write_through_temporary(const std::string& path, const std::string& temporary,
                                      const Content_writer& write_content) {
    std::ofstream file(temporary, std::ios::out | std::ios::trunc);
    if (!file.is_open()) {
        int error = errno;
        std::remove(temporary.c_str());
        return failure(path, false, "cannot be opened for writing", error);
    }
    Output_result result = finish_stream(file, path, write_content);
    if (result.written() && !sync_file(temporary))
        result = failure(path, true, "could not be written", errno);
    if (result.written() && std::rename(temporary.c_str(), output_target(path).c_str()) != 0) {
        result = failure(path, true, "could not be put in place", errno);
    }
    if (!result.written()) {
        std::remove(temporary.c_str());
        struct stat info {};
        if (::stat(output_target(path).c_str(), &info) == 0)
            result.problem += "; the earlier file is kept as it was";
    }
    return result;
}

}  // namespace

std::string directory_of(const std::string& path) {
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string output_target(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < most_links_followed; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
        ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
        if (length < 0 || static_cast<std::size_t>(length) >= link.size()) return current;
        link.resize(static_cast<std::size_t>(length));
        current = link.front() == '/' ? link : directory_of(current) + "/" + link;
    }
    return current;
}

bool written_directly(const std::string& path) {
    if (starts_with(path, "/dev/") || starts_with(path, "/proc/")) return true;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

Output_result try_write_output_file(const std::string& path, const Content_writer& write_content) {
    if (written_directly(path)) return write_in_place(path, write_content);
    std::string temporary = create_temporary_beside(output_target(path));
    if (temporary.empty()) return no_temporary(path, errno);
    const int tracked = track_temporary_file(temporary);
    Output_result result = write_through_temporary(path, temporary, write_content);
    release_temporary_file(tracked);
    return result;
}

bool write_output_file(const std::string& path, const Content_writer& write_content) {
    Output_result result = try_write_output_file(path, write_content);
    if (result.written()) return true;
    std::cout << result.problem << std::endl;
    return false;
}
