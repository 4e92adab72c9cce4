/*
 * Derives the ensemble's output names from one path by splitting it where the file name's
 * extension begins.
 */
#include "chromlat/ensemble/run_paths.h"

namespace {

// Where the extension of the file name begins (at its dot), or path.size() when there is none.
std::size_t extension_start(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of('.');
    // One test covers two cases: in dir.v2/out the dot at 3 lies before the name at 7, and in
    // a/.out it is the name's first character.
    if (dot == std::string::npos || dot <= name_start) return path.size();
    return dot;
}

}  // namespace

std::string run_path(const std::string& path, int run) {
    const std::size_t dot = extension_start(path);
    // Without an extension dot equals the path's length, where substr gives an empty string rather
    // than throwing.
    return path.substr(0, dot) + "." + std::to_string(run) + path.substr(dot);
}

std::string path_with_suffix(const std::string& path, const std::string& suffix) {
    return path.substr(0, extension_start(path)) + "." + suffix;
}

std::string ensemble_table_path(const std::string& output) {
    return path_with_suffix(output, "ensemble.tsv");
}

std::string run_log_path(const std::string& output, int run) {
    return path_with_suffix(output, std::to_string(run) + ".log");
}

std::string held_out_table_path(const std::string& report) {
    return path_with_suffix(report, "held_out.tsv");
}
