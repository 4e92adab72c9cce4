/*
 * Feeds stored exceptions to report_uncaught and checks both the text printed on standard output
 * and the returned status.
 */
#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "chromlat/messages/fatal.h"
#include "support/capture.h"

// An exception that reaches main is a failed run with a message, never an abort.
TEST(Uncaught, EveryExceptionBecomesAMessageAndStatusOne) {
    struct Case {
        // An exception_ptr lets one table hold unrelated types, even a thrown int, which has no
        // what() text to print.
        std::exception_ptr error;
        std::string message;
    };
    const Case cases[] = {
        {std::make_exception_ptr(std::bad_alloc()),
         "The memory of this machine ran out; the run stopped before it was complete\n"},
        {std::make_exception_ptr(std::overflow_error("too many beads on one lattice site")),
         "The run stopped on an internal error: too many beads on one lattice site\n"},
        {std::make_exception_ptr(42), "The run stopped on an internal error\n"},
    };
    for (const Case& c : cases) {
        // Starts at 0 so that the expected 1 can only come from the call.
        int status = 0;
        EXPECT_EQ(capture_stdout([&] { status = report_uncaught(c.error); }), c.message);
        EXPECT_EQ(status, 1);
    }
}
