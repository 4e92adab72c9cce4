#pragma once

#include <ostream>

// The -h / --help text: every option with its default and what it does.
void print_usage(std::ostream& out);

// The -v / --version line: "chromlat X.Y.Z".
void print_version(std::ostream& out);
