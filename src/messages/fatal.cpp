/*
 * Funnels the fatal endings through end_run, which either exits the process or throws fatal_error,
 * as one process-wide switch says. Callers write their message first, so end_run only has to flush
 * it.
 */
#include "chromlat/messages/fatal.h"

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <new>

namespace {

#ifdef CHROMLAT_FATAL_THROWS
std::atomic<bool> fatal_unwinds{true};
#else
std::atomic<bool> fatal_unwinds{false};
#endif

[[noreturn]] void end_run(int status, const std::string& message) {
    // Flushed before the branch, because a throw leaves the process running with the message still
    // buffered.
    std::cout.flush();
    if (fatal_unwinds.load()) throw fatal_error{status, message};
    std::exit(status);
}

}  // namespace

void set_fatal_unwinds(bool unwinds) { fatal_unwinds.store(unwinds); }

void fatal_exit(int status) { end_run(status, {}); }

std::string file_message(const std::string& path, const std::string& text) {
    return "File :< " + path + " >" + text;
}

// The thrown error carries text without end, so a catcher gets the bare message.
void fail(const std::string& text, const char* end) {
    std::cout << text << end;
    end_run(1, text);
}

void fail_with_file(const std::string& path, const std::string& text) { fail(file_message(path, text)); }

// Rethrowing is how the type held by the pointer is recovered, so error must not be null.
// bad_alloc derives from std::exception and has to be caught first.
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
