#include "driver/output_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "input/cooler_reader.h"
#include "messages/fatal.h"
#include "output/output_file.h"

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
    bool through_link = target != path;
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        if (through_link)
            return framed(path, "it is a link to " + target + ", whose directory does not exist");
        return framed(path, "its directory does not exist");
    }
    if (::access(directory.c_str(), W_OK | X_OK) != 0) return framed(path, "its directory is not writable");
    return "";
}

// What names a file: its device and inode when it exists, else those of its directory
// and its own name.
struct File_identity {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;  // empty when the file exists

    bool operator==(const File_identity&) const = default;
};

File_identity identity_of(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return File_identity{true, info.st_dev, info.st_ino, ""};
    std::string target = output_target(path);
    if (::stat(directory_of(target).c_str(), &info) != 0) return File_identity{};
    return File_identity{true, info.st_dev, info.st_ino, target.substr(target.find_last_of('/') + 1)};
}

bool same_file(const std::string& a, const std::string& b) {
    File_identity first = identity_of(a);
    return first.known && first == identity_of(b);
}

std::string shared_file_problem(const std::vector<Named_path>& outputs,
                                const std::vector<Named_path>& inputs) {
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        const Named_path& output = outputs[k];
        if (written_directly(output.path)) continue;
        for (const Named_path& input : inputs) {
            if (same_file(output.path, input.path)) {
                return framed(output.path, "it is the " + input.option + " input file");
            }
        }
        for (std::size_t before = 0; before < k; ++before) {
            if (same_file(output.path, outputs[before].path)) {
                return framed(output.path,
                              outputs[before].option + " and " + output.option + " name the same file");
            }
        }
    }
    return "";
}

}  // namespace

std::span<const Output_option> output_options() {
    static const Output_option rows[] = {
        {"-o", &Options::output, false},      {"-pdb", &Options::pdb_output, true},
        {"-cif", &Options::cif_output, true}, {"-report", &Options::report_output, true},
        {"-png", &Options::png_output, true}, {"-table", &Options::table_output, true},
    };
    return rows;
}

bool names_output_file(const std::string& value) { return !value.empty() && value != not_given; }

bool writes(const Options& options, const Output_option& output) {
    return !output.only_when_given || names_output_file(options.*output.field);
}

std::vector<Named_path> output_paths_of(const Options& options) {
    std::vector<Named_path> paths;
    for (const Output_option& output : output_options())
        if (writes(options, output)) paths.push_back({output.option, options.*output.field});
    return paths;
}

std::vector<Named_path> input_paths_of(const Options& options) {
    if (uses_contacts(options)) return {{"-contacts", split_cooler_uri(options.contacts).file}};
    std::vector<Named_path> inputs{{"-i", options.input}};
    if (is_two_stage(options)) inputs.push_back({"-i2", options.low_input});
    return inputs;
}

std::string output_path_problem(const std::string& path) {
    if (path.empty()) return framed(path, "the path is empty");
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return framed(path, "it is a directory");
        if (::access(path.c_str(), W_OK) != 0) return framed(path, "the file is not writable");
        return "";
    }
    if (errno == ENOTDIR) return framed(path, "its directory does not exist");
    if (errno == ELOOP) return framed(path, "its path leads into a loop of symbolic links");
    if (errno == ENAMETOOLONG) return framed(path, "its name is longer than the file system allows");
    if (errno != ENOENT) return framed(path, "its directory cannot be searched");
    if (path.back() == '/') return framed(path, "it names a directory that does not exist");
    return directory_problem(path, output_target(path));
}

std::string output_paths_problem(const std::vector<Named_path>& outputs,
                                 const std::vector<Named_path>& inputs) {
    for (const Named_path& output : outputs) {
        std::string problem = output_path_problem(output.path);
        if (!problem.empty()) return problem;
    }
    return shared_file_problem(outputs, inputs);
}

void check_output_path(const std::string& path) {
    std::string problem = output_path_problem(path);
    if (!problem.empty()) fail(problem);
}

void check_output_paths(const std::vector<Named_path>& outputs, const std::vector<Named_path>& inputs) {
    std::string problem = output_paths_problem(outputs, inputs);
    if (!problem.empty()) fail(problem);
}
