#pragma once

// CHROMLAT_TEST_UNDER_ASAN is defined when the test is built with AddressSanitizer (gcc or
// clang), whose reserved address space no memory limit of a test can allow for.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CHROMLAT_TEST_UNDER_ASAN
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(CHROMLAT_TEST_UNDER_ASAN)
#define CHROMLAT_TEST_UNDER_ASAN
#endif
