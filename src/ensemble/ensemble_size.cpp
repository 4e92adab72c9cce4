/*
 * Turns the two command-line counts into a checked run count and a resolved thread count, and
 * finds how many cores there are to share.
 */
#include "chromlat/ensemble/ensemble_size.h"

#include <sched.h>

#include <climits>
#include <thread>

namespace {

// Whether text is a decimal number from 0 to INT_MAX; stores it in value when it is.
bool parse_count(const std::string& text, int& value) {
    if (text.empty()) return false;
    long long number = 0;
    for (char digit : text) {
        if (digit < '0' || digit > '9') return false;
        number = number * 10 + (digit - '0');
        // Checked after every digit, so number stays far below the long long limit however long
        // the text is. Leading zeros pass: "007" gives 7.
        if (number > INT_MAX) return false;
    }
    value = static_cast<int>(number);
    return true;
}

}  // namespace

int available_cores() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    // An affinity call that fails or yields no cores falls through to the hardware count, which
    // may itself be 0 when unknown.
    if (sched_getaffinity(0, sizeof(mask), &mask) == 0 && CPU_COUNT(&mask) > 0) return CPU_COUNT(&mask);
    const unsigned reported = std::thread::hardware_concurrency();
    return reported > 0 ? static_cast<int>(reported) : 1;
}

std::string read_ensemble_size(const std::string& runs_text, const std::string& threads_text, int cores,
                               Ensemble_size& size) {
    int runs = 0;
    if (!parse_count(runs_text, runs) || runs < 1 || runs > most_runs)
        return "The -runs value must be a whole number of runs from 1 to " + std::to_string(most_runs) +
               ", not \"" + runs_text + "\"";
    const long long most = static_cast<long long>(max_threads_per_core) * cores;
    int threads = 0;
    if (!parse_count(threads_text, threads) || threads > most)
        return "The -threads value must be a whole number from 1 to " + std::to_string(most) + " (" +
               std::to_string(max_threads_per_core) + " x the " + std::to_string(cores) +
               " cores), or 0 for every core, not \"" + threads_text + "\"";
    // Written only after both values pass, so a refusal leaves size as the caller had it.
    size.runs = runs;
    size.threads = threads == 0 ? cores : threads;
    return "";
}
