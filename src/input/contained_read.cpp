#include "chromlat/input/contained_read.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>

#include "chromlat/input/memory_limit.h"
#include "chromlat/messages/fatal.h"

#if defined(__SANITIZE_ADDRESS__)
#define CHROMLAT_UNDER_ASAN
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CHROMLAT_UNDER_ASAN
#endif
#endif
#if defined(CHROMLAT_UNDER_ASAN)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

constexpr int library_fault_status = 97;  // what the child ends with when the library crashed
constexpr int memory_bound_status = 98;   // and when an allocation of ours met the bound
constexpr useconds_t poll_interval = 1000;
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// Points into the caller's string, set before the fork so that the child's handler finds it in its
// own copy of memory.
const char* contained_library = "";

// The program counter at the fault, that is, the instruction that failed and not the memory it
// touched.
const void* faulting_address(void* context) {
    const auto* frame = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return reinterpret_cast<const void*>(frame->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<const void*>(frame->uc_mcontext.pc);
#else
    (void)frame;
    return nullptr;
#endif
}

// The child is about to end either way, so the handler may look the address up.
void on_fault(int signal_number, siginfo_t*, void* context) {
    Dl_info where{};
    const void* address = faulting_address(context);
    if (address == nullptr || (::dladdr(address, &where) != 0 && where.dli_fname != nullptr &&
                               std::strstr(where.dli_fname, contained_library) != nullptr))
        ::_exit(library_fault_status);
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

#if defined(CHROMLAT_UNDER_ASAN)
// A sanitizer reports a fault of the library from the function of ours it called (libhdf5 reading
// past a buffer through memcpy), so the stack at its report tells where the fault arose; one of
// ours is left to end the child as a refusal does, and then to arise again in the reading here.
void on_sanitizer_report() {
    constexpr int max_report_frames = 64;
    void* frames[max_report_frames];
    const int count = ::backtrace(frames, max_report_frames);
    for (int k = 0; k < count; ++k) {
        Dl_info where{};
        if (::dladdr(frames[k], &where) != 0 && where.dli_fname != nullptr &&
            std::strstr(where.dli_fname, contained_library) != nullptr)
            ::_exit(library_fault_status);
    }
}
#endif

void mark_sanitizer_reports() {
#if defined(CHROMLAT_UNDER_ASAN)
    void* frame = nullptr;
    ::backtrace(&frame, 1);  // loads the unwinder now, not inside a report
    __sanitizer_set_death_callback(on_sanitizer_report);
#endif
}

// The kernel keeps the child within the bound even while a loaded machine leaves the watching
// parent no time to look: a library allocating without end could otherwise take gigabytes between
// two looks. AddressSanitizer maps its own memory under the same limit and ends the process when
// a mapping fails, so under it the watching parent alone keeps the bound.
void limit_child_data() {
#if !defined(CHROMLAT_UNDER_ASAN)
    const auto held = static_cast<std::size_t>(process_sizes().data_bytes);
    rlimit limit{};
    if (held == 0 || ::getrlimit(RLIMIT_DATA, &limit) != 0) return;
    const rlim_t bound = static_cast<rlim_t>(held + contained_read_memory);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= bound) return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? bound : std::min(bound, limit.rlim_max);
    ::setrlimit(RLIMIT_DATA, &limit);
#endif
}

// Ends with _Exit, so that nothing this process registered to run at its end runs twice.
[[noreturn]] void run_child(const std::function<void()>& read) {
    const int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet >= 0) ::dup2(quiet, STDOUT_FILENO), ::dup2(quiet, STDERR_FILENO);
    struct sigaction action {};
    action.sa_sigaction = on_fault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (int signal_number : fault_signals) ::sigaction(signal_number, &action, nullptr);
    limit_child_data();
    mark_sanitizer_reports();
    try {
        read();
    } catch (const fatal_error& error) {
        std::_Exit(error.status);
    } catch (const std::bad_alloc&) {
        std::_Exit(memory_bound_status);
    }
    std::_Exit(0);
}

}  // namespace

Contained_outcome run_contained(const std::function<void()>& read, const std::string& library_name) {
    contained_library = library_name.c_str();
    std::cout.flush();
    const pid_t child = ::fork();
    if (child < 0) return Contained_outcome::finished;  // no child: the read runs here unguarded
    if (child == 0) run_child(read);
    const auto start = static_cast<std::size_t>(process_sizes(child).resident_bytes);
    int status = 0;
    rusage usage{};
    for (pid_t ended = 0; ended != child;) {
        ended = ::wait4(child, &status, WNOHANG, &usage);
        if (ended < 0 && errno != EINTR) return Contained_outcome::finished;
        if (ended == 0 &&
            static_cast<std::size_t>(process_sizes(child).resident_bytes) > start + contained_read_memory) {
            ::kill(child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return Contained_outcome::memory_bound;
        }
        if (ended == 0) ::usleep(poll_interval);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == library_fault_status)
        return Contained_outcome::library_fault;
    // A library whose allocation met the limit reports a fault of its own: the child's peak tells.
    const std::size_t peak = static_cast<std::size_t>(usage.ru_maxrss) * 1024;
    if ((WIFEXITED(status) && WEXITSTATUS(status) == memory_bound_status) ||
        peak > start + contained_read_memory / 2)
        return Contained_outcome::memory_bound;
    return Contained_outcome::finished;
}
