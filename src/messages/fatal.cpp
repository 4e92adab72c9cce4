#include "chromlat/messages/fatal.h"

#include <cstdlib>
#include <iostream>
#include <new>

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

int report_uncaught(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        // Readers name their file when the memory runs out; this is a later shortage.
        std::cout << "The memory of this machine ran out; the run stopped before it was complete"
                  << std::endl;
    } catch (const std::exception& stray) {
        std::cout << "The run stopped on an internal error: " << stray.what() << std::endl;
    } catch (...) {
        std::cout << "The run stopped on an internal error" << std::endl;
    }
    return 1;
}
