/*
 * Prints the refusal on standard output, flushed before the process ends.
 */
#include "input/input_failure.h"

#include <iostream>

#include "model/fatal.h"

void fail_with_file(const std::string& path, const std::string& text) {
    std::cout << "File :< " << path << " >" << text << std::endl;
    fatal_exit(1);
}
