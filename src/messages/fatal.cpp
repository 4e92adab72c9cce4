#include "messages/fatal.h"

#include <cstdlib>
#include <iostream>

void fatal_exit(int status) {
    std::cout.flush();
#ifdef CHROMLAT_FATAL_THROWS
    throw fatal_error{status};
#else
    std::exit(status);
#endif
}

std::string file_message(const std::string& path, const std::string& text) {
    return "File :< " + path + " >" + text;
}

void fail(const std::string& text, const char* end) {
    std::cout << text << end;
    fatal_exit(1);
}

void fail_with_file(const std::string& path, const std::string& text) { fail(file_message(path, text)); }
