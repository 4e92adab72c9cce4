#pragma once

#include <span>
#include <string>
#include <vector>

#include "chromlat/driver/options.h"
#include "chromlat/driver/run_plan.h"

// The check of every output path of a run, together, before any matrix is read, so that a
// long run does not end by losing its result or by writing over its own input. It only
// looks: no file is created, truncated or touched.
//
// A new output option adds its row to output_options, a new input option its path to
// input_paths_of; nothing else needs to change.

struct Named_path {
    std::string option;  // "-o", "-i", ...
    std::string path;
};

// An option that names a file the run writes.
struct Output_option {
    const char* option;
    std::string Options::*field;
    bool only_when_given;  // written only when the option names a file (its value is neither empty nor none)
};

// Every output option; ensembles name each run's files from these too.
std::span<const Output_option> output_options();
// Whether the value of an optional output option names a file: "none", the default, or an
// empty value writes none.
bool names_output_file(const std::string& value);
// Whether the run writes the file of this output option.
bool writes(const Options& options, const Output_option& output);

// Whether -holdout writes its table of left-out pairs beside the -report file (held_out_table_path):
// a report that is a file, not a device.
bool writes_held_out_table(const Options& options);

// The output files this run will write, and the input files it will read (standard input as
// /dev/stdin).
std::vector<Named_path> output_paths_of(const Options& options);
std::vector<Named_path> input_paths_of(const Options& options, const Run_plan& plan);

// Why the output file could not be written, or an empty text when it can: a missing or
// unwritable directory (that of the file a symbolic link points to), a directory, an
// unwritable file, an existing file whose directory takes no temporary file to replace it, a
// loop of links, a name longer than the file system allows.
std::string output_path_problem(const std::string& path);

// The first problem of a list of outputs: one that cannot be written, one that is the same
// file as an input, two that are the same file, new files (and the temporary file each write
// goes through) beyond the free inodes of their file system. Devices and pipes (/dev/null,
// /dev/stdout) may appear more than once; a path of /dev or /proc that leads to a regular file
// (/proc/self/fd/0 of a redirected input) is that file. Empty when there is none. Linear in the
// outputs.
std::string output_paths_problem(const std::vector<Named_path>& outputs,
                                 const std::vector<Named_path>& inputs);

// Ends the run with the problem's message and exit status 1 when there is one.
void check_output_path(const std::string& path);
void check_output_paths(const std::vector<Named_path>& outputs, const std::vector<Named_path>& inputs);
