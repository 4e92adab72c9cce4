/*
 * Checks where a run will write by asking the file system with stat, access and statvfs. Each
 * output is first judged alone, then compared by device and inode with the inputs and the outputs
 * before it, and last the free inodes are counted per file system. The helpers hand back a reason
 * as text, where empty means no problem, and only the two check functions at the end turn a reason
 * into a failed run. The option table feeds the list of outputs, so the checks themselves name no
 * output option.
 */
#include "chromlat/driver/output_check.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "chromlat/ensemble/run_paths.h"
#include "chromlat/input/cooler_reader.h"
#include "chromlat/messages/fatal.h"
#include "chromlat/output/output_file.h"

namespace {

// The value of an optional output option that is not given: its default.
const char* const not_given = "none";

std::string framed(const std::string& path, const std::string& reason) {
    return file_message(path, "cannot be written: " + reason);
}

// target is where path leads once its links are followed.
std::string directory_problem(const std::string& path, const std::string& target) {
    struct stat info {};
    std::string directory = directory_of(target);
    // When a link was followed, the message names its target, since the directory of the path as
    // typed may well exist.
    bool through_link = target != path;
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        if (through_link)
            return framed(path, "it is a link to " + target + ", whose directory does not exist");
        return framed(path, "its directory does not exist");
    }
    // Creating a file in a directory takes both write and search permission on it.
    if (::access(directory.c_str(), W_OK | X_OK) != 0) return framed(path, "its directory is not writable");
    return "";
}

// What names a file: its device and inode when it exists, else those of its directory
// and its own name.
struct File_identity {
    // An identity left false says nothing about the file, and shared_file_problem skips such an
    // output.
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;  // empty when the file exists

    bool operator==(const File_identity&) const = default;
};

File_identity identity_of(const std::string& path) {
    struct stat info {};
    // stat follows links, so a symbolic link, a hard link and the file itself all get the same
    // identity.
    if (::stat(path.c_str(), &info) == 0) return File_identity{true, info.st_dev, info.st_ino, ""};
    std::string target = output_target(path);
    if (::stat(directory_of(target).c_str(), &info) != 0) return File_identity{};
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // name: "out/a.pdb" and "a.pdb" both yield "a.pdb", told apart by the directory's inode.
    return File_identity{true, info.st_dev, info.st_ino, target.substr(target.find_last_of('/') + 1)};
}

File_identity identity_of_regular_file(const struct stat& info) {
    if (!S_ISREG(info.st_mode)) return File_identity{};
    return File_identity{true, info.st_dev, info.st_ino, ""};
}

// Devices and pipes may be written more than once, but a path of /dev or /proc that leads to a
// regular file (/proc/self/fd/0, /dev/stdout) writes that file in place.
File_identity identity_of_output(const std::string& path) {
    if (!written_directly(path)) return identity_of(path);
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? identity_of_regular_file(info) : File_identity{};
}

// Leaves out known: equal identities still hash alike, and unknown ones never reach the map.
struct Identity_hash {
    std::size_t operator()(const File_identity& identity) const {
        std::size_t hash = std::hash<std::string>{}(identity.name);
        for (std::uint64_t part :
             {static_cast<std::uint64_t>(identity.device), static_cast<std::uint64_t>(identity.inode)})
            hash = (hash ^ std::hash<std::uint64_t>{}(part)) * 1099511628211ull;
        return hash;
    }
};

// Each path's identity is taken once and looked up among those before it, so that the
// thousands of files of an ensemble are checked in linear time.
std::string shared_file_problem(const std::vector<Named_path>& outputs,
                                const std::vector<Named_path>& inputs) {
    // The pointers lead into the caller's vectors, which must stay unchanged while this runs.
    std::vector<std::pair<File_identity, const Named_path*>> input_identities;
    for (const Named_path& input : inputs) input_identities.emplace_back(identity_of(input.path), &input);
    std::unordered_map<File_identity, const Named_path*, Identity_hash> earlier;
    for (const Named_path& output : outputs) {
        const File_identity identity = identity_of_output(output.path);
        if (!identity.known) continue;
        for (const auto& [input_identity, input] : input_identities)
            if (input_identity == identity)
                return framed(output.path, "it is the " + input->option + " input file");
        // emplace keeps the entry already there, so first is the earlier output: with -o and -pdb
        // both x.pdb, the message is about the -pdb path and reads "-o and -pdb name the same
        // file".
        const auto [first, added] = earlier.emplace(identity, &output);
        if (!added)
            return framed(output.path,
                          first->second->option + " and " + output.option + " name the same file");
    }
    return "";
}

// The new files a run makes on one file system, and the first output that goes there.
struct File_system_need {
    const Named_path* first = nullptr;
    // Any directory on the file system will do for statvfs; this is the first output's.
    std::string directory;
    std::size_t new_files = 0;
};

// before_noun brings its own spaces: 1 with " new " gives "1 new file", 3 gives "3 new files".
std::string files(unsigned long long count, const char* before_noun) {
    return std::to_string(count) + before_noun + (count == 1 ? "file" : "files");
}

std::string room_shortage(unsigned long long free_inodes, std::size_t new_files) {
    // With no new files the need is a single inode, so a shortage here means none is free.
    if (new_files == 0)
        return "its file system has no free inode for the temporary file it is written through";
    return "its file system has room for " + files(free_inodes, " more ") + ", and the run writes " +
           files(new_files, " new ") + " there and one temporary file at a time";
}

// Every file written through a temporary file needs a free inode for it, one at a time, and
// every new file one of its own: on a file system without them nothing could be kept.
std::string room_problem(const std::vector<Named_path>& outputs) {
    // Kept in order of first use, so the problem reported belongs to the earliest output whose
    // file system is short.
    std::vector<std::pair<dev_t, File_system_need>> needs;
    for (const Named_path& output : outputs) {
        if (written_directly(output.path)) continue;
        const std::string target = output_target(output.path);
        struct stat info {};
        if (::stat(directory_of(target).c_str(), &info) != 0) continue;
        auto need = std::find_if(needs.begin(), needs.end(),
                                 [&](const auto& known) { return known.first == info.st_dev; });
        if (need == needs.end())
            need = needs.insert(needs.end(), {info.st_dev, {&output, directory_of(target), 0}});
        // Overwrites info, whose device is no longer needed by now. A target that exists is
        // replaced and adds nothing to the count.
        if (::stat(target.c_str(), &info) != 0) ++need->second.new_files;
    }
    for (const auto& [device, need] : needs) {
        struct statvfs room {};
        // A total of 0 inodes means the file system reports no such limit, so there is nothing to
        // compare.
        if (::statvfs(need.directory.c_str(), &room) != 0 || room.f_files == 0) continue;
        // The extra one is the temporary file: three new files pass with 4 inodes available and
        // are refused with 3.
        if (room.f_favail >= need.new_files + 1) continue;
        return framed(need.first->path, room_shortage(room.f_favail, need.new_files));
    }
    return "";
}

}  // namespace

std::span<const Output_option> output_options() {
    // Static, because the returned span only points at the rows.
    static const Output_option rows[] = {
        {"-o", &Options::output, false},      {"-pdb", &Options::pdb_output, true},
        {"-cif", &Options::cif_output, true}, {"-report", &Options::report_output, true},
        {"-png", &Options::png_output, true}, {"-table", &Options::table_output, true},
    };
    return rows;
}

bool names_output_file(const std::string& value) { return !value.empty() && value != not_given; }

// An option not marked only_when_given counts whatever its value: "-o none" writes a file called
// none, and an empty -o goes on to be refused as an empty path.
bool writes(const Options& options, const Output_option& output) {
    return !output.only_when_given || names_output_file(options.*output.field);
}

std::vector<Named_path> output_paths_of(const Options& options) {
    std::vector<Named_path> paths;
    for (const Output_option& output : output_options())
        if (writes(options, output)) paths.push_back({output.option, options.*output.field});
    // Listed under -report, whose path it is derived from, so a clash with another output names an
    // option the user can change.
    if (writes_held_out_table(options))
        paths.push_back({"-report", held_out_table_path(options.report_output)});
    return paths;
}

bool writes_held_out_table(const Options& options) {
    return holds_out(options) && names_output_file(options.report_output) &&
           !written_directly(options.report_output);
}

std::vector<Named_path> input_paths_of(const Options& options, const Run_plan& plan) {
    // Contacts read from standard input ("-") come from the file the shell opened for it.
    if (plan.contacts && options.contacts == "-") return {{"-contacts", "/dev/stdin"}};
    // Only the file part of a cooler URI can be looked up on disk.
    if (plan.contacts) return {{"-contacts", split_cooler_uri(options.contacts).file}};
    std::vector<Named_path> inputs{{"-i", options.input}};
    if (plan.two_stage) inputs.push_back({"-i2", options.low_input});
    return inputs;
}

// errno is read right after the failed stat, so no other call may come between them.
std::string output_path_problem(const std::string& path) {
    if (path.empty()) return framed(path, "the path is empty");
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return framed(path, "it is a directory");
        if (::access(path.c_str(), W_OK) != 0) return framed(path, "the file is not writable");
        if (written_directly(path)) return "";
        const std::string directory = directory_of(output_target(path));
        // Write permission on the file is not enough: a writable file in a read-only directory is
        // refused.
        if (::access(directory.c_str(), W_OK | X_OK) != 0)
            return framed(
                path,
                "its directory is not writable, and the file is only ever replaced whole, through a "
                "temporary file beside it");
        return "";
    }
    // Some part of the path before its end is a file, as in "a.txt/b.pdb".
    if (errno == ENOTDIR) return framed(path, "its directory does not exist");
    if (errno == ELOOP) return framed(path, "its path leads into a loop of symbolic links");
    if (errno == ENAMETOOLONG) return framed(path, "its name is longer than the file system allows");
    if (errno != ENOENT) return framed(path, "its directory cannot be searched");
    if (path.back() == '/') return framed(path, "it names a directory that does not exist");
    // ENOENT also covers a link whose target is missing, so the directory examined is that of the
    // target.
    return directory_problem(path, output_target(path));
}

std::string output_paths_problem(const std::vector<Named_path>& outputs,
                                 const std::vector<Named_path>& inputs) {
    // Comes first because the two checks after it pass over outputs whose directory cannot be
    // looked up.
    for (const Named_path& output : outputs) {
        std::string problem = output_path_problem(output.path);
        if (!problem.empty()) return problem;
    }
    std::string problem = shared_file_problem(outputs, inputs);
    return problem.empty() ? room_problem(outputs) : problem;
}

void check_output_path(const std::string& path) {
    std::string problem = output_path_problem(path);
    if (!problem.empty()) fail(problem);
}

void check_output_paths(const std::vector<Named_path>& outputs, const std::vector<Named_path>& inputs) {
    std::string problem = output_paths_problem(outputs, inputs);
    if (!problem.empty()) fail(problem);
}
