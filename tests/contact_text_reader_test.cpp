#include "input/contact_text_reader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/capture.h"

namespace {

struct Text_case {
    const char* name;
    std::string content;
    Contact_text_form form;
    std::vector<double> counts;  // row-major
};

TEST(ContactTextReader, FormsAndValues) {
    const std::vector<Text_case> cases{
        {"three_by_three_is_dense",
         "0 1 2\n1 0 3\n2 3 0\n",
         Contact_text_form::dense,
         {0, 1, 2, 1, 0, 3, 2, 3, 0}},
        {"dense_halves_averaged", "0 4\n2 0\n", Contact_text_form::dense, {0, 3, 3, 0}},
        {"one_pair", "0 1 5\n", Contact_text_form::pairs, {0, 5, 5, 0}},
        {"two_pairs", "0 2 5\n1 2 1\n", Contact_text_form::pairs, {0, 0, 5, 0, 0, 1, 5, 1, 0}},
        {"three_pairs_with_a_fourth_line",
         "0 1 2\n1 1 3\n1 2 7\n0 0 0\n",
         Contact_text_form::pairs,
         {0, 2, 0, 2, 3, 7, 0, 7, 0}},
        {"mirrored_pairs_add", "0 1 2\n1 0 3\n0 0 1\n1 1 1\n", Contact_text_form::pairs, {1, 5, 5, 1}},
    };
    for (const Text_case& c : cases) {
        temp_file file("contacts.txt", c.content);
        EXPECT_EQ(detect_contact_text_form(file.path), c.form) << c.name;
        const Contact_matrix matrix = read_contact_text(file.path);
        EXPECT_EQ(matrix.counts, c.counts) << c.name;
        EXPECT_TRUE(matrix.bins.empty() && matrix.weights.empty()) << c.name;
    }
}

struct Refusal_case {
    const char* name;
    std::string content;
    std::string message;  // P stands for the path
};

TEST(ContactTextReader, Refusals) {
    const std::vector<Refusal_case> cases{
        {"negative_dense", "0 -1\n-1 0\n", "File :< P >line 1 holds a negative count\n"},
        {"negative_pair", "0 1 2\n0 2 -3\n", "File :< P >line 2 holds a negative count\n"},
        {"four_numbers", "0 1 2\n0 2 3 4\n1 1 1\n1 2 1\n",
         "File :< P >line 2 holds 4 numbers; a line of the pair form is bin1 bin2 count\n"},
        {"fractional_bin", "0 1.5 2\n",
         "File :< P >line 1 names a bin that is not a whole number from 0 to 2^31 - 1\n"},
        {"negative_bin", "-1 1 2\n",
         "File :< P >line 1 names a bin that is not a whole number from 0 to 2^31 - 1\n"},
        {"overflowing_count", "0 1 1e999\n", "File :< P >line 1 holds a number too large for a double\n"},
    };
    for (const Refusal_case& c : cases) {
        temp_file file("contacts.txt", c.content);
        const child_outcome outcome = run_in_child([&] { read_contact_text(file.path); });
        EXPECT_EQ(outcome.exit_status, 1) << c.name;
        EXPECT_EQ(outcome.out, with_path(c.message, file.path)) << c.name;
    }
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CHROMLAT_TEST_UNDER_ASAN
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CHROMLAT_TEST_UNDER_ASAN
#endif

// A run holds three matrices at its peak, so one line naming a bin whose matrix would fit
// once in the memory of this machine, but not three times, is refused before any allocation.
TEST(ContactTextReader, MemoryCheckCountsTheMatricesOfARun) {
    const double memory =
        static_cast<double>(::sysconf(_SC_PHYS_PAGES)) * static_cast<double>(::sysconf(_SC_PAGESIZE));
    const auto bins = static_cast<long>(std::sqrt(memory / 2.0 / sizeof(double)));
    temp_file file("contacts.txt", "0 " + std::to_string(bins - 1) + " 5\n0 1 3\n1 2 3\n2 3 3\n");
    const child_outcome outcome = run_in_child([&] {
#if !defined(CHROMLAT_TEST_UNDER_ASAN)  // it reserves more address space than this limit allows
        rlimit limit{1u << 30, 1u << 30};
        ::setrlimit(RLIMIT_AS, &limit);
#endif
        read_contact_text(file.path);
    });
    EXPECT_EQ(outcome.exit_status, 1);
    const std::string n = std::to_string(bins);
    EXPECT_EQ(outcome.out, with_path("File :< P >needs 3 copies of a " + n + " x " + n +
                                         " matrix, more than the memory of this machine\n",
                                     file.path));
}

}  // namespace
