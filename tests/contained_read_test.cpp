#include "chromlat/input/contained_read.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "chromlat/messages/fatal.h"
#include "support/capture.h"
#include "support/sanitizer.h"

// A read run in a child: what ends it, told apart; the console of this process untouched.
namespace {

volatile int zero = 0;

void divide_by_zero() { zero = 1 / zero; }

// The C library's div, handed a zero divisor, crashes inside the library, as a library does
// with a corrupt file.
void crash_in_the_c_library() { zero = std::div(1, static_cast<int>(zero)).quot; }

TEST(ContainedRead, ReturningOrRefusingIsFinishedAndSilent) {
    const std::string out = capture_stdout([] {
        EXPECT_EQ(run_contained([] {}, "libhdf5"), Contained_outcome::finished);
        EXPECT_EQ(run_contained([] { fail("refused in the child"); }, "libhdf5"),
                  Contained_outcome::finished);
    });
    EXPECT_EQ(out, "");
}

TEST(ContainedRead, AllocatingBeyondTheBoundIsStopped) {
    const auto read = [] {
        const std::size_t bytes = contained_read_memory + (contained_read_memory >> 1);
        const std::unique_ptr<char[]> block(new char[bytes]);
        volatile char* touched = block.get();
        for (std::size_t k = 0; k < bytes; k += 4096) touched[k] = 1;
        for (;;) ::pause();  // stopped while it holds the block
    };
    EXPECT_EQ(run_contained(read, "libnothing"), Contained_outcome::memory_bound);
}

// The parent that watches the child may get no time to look on a loaded machine; here it is
// stopped outright while the child allocates and touches twice the bound in small blocks, as a
// library looping on a corrupt file does. The child gets no further than the bound all the same.
TEST(ContainedRead, TheBoundHoldsWhileTheWatchingProcessIsStopped) {
#if defined(CHROMLAT_TEST_UNDER_ASAN)
    GTEST_SKIP() << "AddressSanitizer cannot run under the data limit that keeps the bound";
#endif
    const temp_dir folder;
    const std::string record = folder.file("held");
    const child_outcome outcome = run_in_child([&] {
        const auto read = [&] {
            const pid_t watcher = ::getppid();
            ::kill(watcher, SIGSTOP);
            std::vector<std::unique_ptr<char[]>> blocks;
            constexpr std::size_t block = std::size_t{16} << 20;
            std::size_t held = 0;
            const auto note = [&] {
                write_file(record, std::to_string(held >> 20));
                ::kill(watcher, SIGCONT);
            };
            try {
                for (; held < 2 * contained_read_memory; held += block) {
                    blocks.emplace_back(new char[block]);
                    std::memset(blocks.back().get(), 1, block);
                }
            } catch (...) {
                note();
                throw;
            }
            note();
        };
        const bool bound = run_contained(read, "libnothing") == Contained_outcome::memory_bound;
        std::cout << (bound ? "bound" : "not bound");
    });
    EXPECT_EQ(outcome.out, "bound");
    EXPECT_LE(std::stoul(read_file(record)), contained_read_memory >> 20) << "MB held";
}

TEST(ContainedRead, ACrashInTheNamedLibraryIsALibraryFault) {
    EXPECT_EQ(run_contained(crash_in_the_c_library, "libc.so"), Contained_outcome::library_fault);
}

// Under AddressSanitizer a read past a buffer inside the library is a report, not a signal: the
// library's frame on the reported stack tells it from one of ours.
TEST(ContainedRead, ASanitizerReportInsideTheNamedLibraryIsALibraryFault) {
#if !defined(CHROMLAT_TEST_UNDER_ASAN)
    GTEST_SKIP() << "only AddressSanitizer reports a read past a buffer";
#else
    const auto read_past_inside_qsort = [] {
        static char* held = nullptr;
        held = new char[4]();
        int pair[2] = {2, 1};
        std::qsort(pair, 2, sizeof(int), [](const void* a, const void* b) {
            zero = held[4 + zero];
            return *static_cast<const int*>(a) - *static_cast<const int*>(b);
        });
    };
    EXPECT_EQ(run_contained(read_past_inside_qsort, "libc.so"), Contained_outcome::library_fault);
    EXPECT_EQ(run_contained(read_past_inside_qsort, "libhdf5"), Contained_outcome::finished);
#endif
}

TEST(ContainedRead, ACrashElsewhereIsLeftToTheReadingHere) {
    EXPECT_EQ(run_contained(divide_by_zero, "libhdf5"), Contained_outcome::finished);
    EXPECT_EQ(run_contained(crash_in_the_c_library, "libhdf5"), Contained_outcome::finished);
    EXPECT_EQ(run_contained([] { std::raise(SIGSEGV); }, "libhdf5"), Contained_outcome::finished);
}

}  // namespace
