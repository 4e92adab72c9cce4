#pragma once

#include <ostream>

// The -h / --help text: every option with its default and what it does.
void print_usage(std::ostream& out);
