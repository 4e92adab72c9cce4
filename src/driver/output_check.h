#pragma once

#include <string>

// Why the output file could not be written, or an empty text when it can. Looks only:
// the file is neither created, truncated nor touched. Checked before any matrix is read,
// so that a long run does not end by losing its result.
std::string output_path_problem(const std::string& path);

// Ends the run with the problem's message and exit status 1 when there is one.
void check_output_path(const std::string& path);
