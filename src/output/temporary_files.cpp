/*
 * Keeps a fixed table of paths that a signal handler deletes before the signal ends the process. A
 * caller tracks a path, receives a slot number and later gives the slot back. Threads and the
 * handler coordinate through two atomic flags per slot.
 */
#include "chromlat/output/temporary_files.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

constexpr int tracked_files = 64;  // outputs written at the same time, across threads
constexpr std::size_t longest_path = 4096;
constexpr int cleaned_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

// Plain storage and lock-free flags: all the signal handler may touch.
char tracked_paths[tracked_files][longest_path];
std::atomic<bool> slot_taken[tracked_files];
// Separate from slot_taken so that the handler skips a claimed slot whose path is still being
// copied.
std::atomic<bool> slot_ready[tracked_files];

// The default action is restored before raising again, so the process ends by the signal itself
// and its parent can see which one.
extern "C" void remove_tracked_and_end(int signal_number) {
    for (int slot = 0; slot < tracked_files; ++slot)
        if (slot_ready[slot].load()) ::unlink(tracked_paths[slot]);
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

void install_handlers() {
    for (int signal_number : cleaned_signals) {
        struct sigaction current {};
        if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction cleanup {};
        cleanup.sa_handler = remove_tracked_and_end;
        sigemptyset(&cleanup.sa_mask);
        ::sigaction(signal_number, &cleanup, nullptr);
    }
}

}  // namespace

int track_temporary_file(const std::string& path) {
    static std::once_flag installed;
    std::call_once(installed, install_handlers);
    if (path.size() >= longest_path) return -1;
    for (int slot = 0; slot < tracked_files; ++slot) {
        bool expected = false;
        if (!slot_taken[slot].compare_exchange_strong(expected, true)) continue;
        std::memcpy(tracked_paths[slot], path.c_str(), path.size() + 1);
        slot_ready[slot].store(true);
        return slot;
    }
    return -1;
}

void release_temporary_file(int slot) {
    if (slot < 0 || slot >= tracked_files) return;
    // Cleared before slot_taken; in the other order a second thread could claim the slot and mark
    // it ready, only for this call to unmark it.
    slot_ready[slot].store(false);
    slot_taken[slot].store(false);
}
