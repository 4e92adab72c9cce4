#include "chromlat/input/memory_limit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

constexpr double megabyte = 1e6;  // bytes, as the messages count
// glibc gives a thread this stack when RLIMIT_STACK is unlimited (x86-64).
constexpr double unlimited_stack_default = 32.0 * 1024.0 * 1024.0;
// Each thread's malloc arena reserves this much address space at once (glibc's HEAP_MAX_SIZE on
// 64-bit systems); measured: 72 MB of address space a thread with 8 MB stacks.
constexpr double arena_reserve = 64.0 * 1024.0 * 1024.0;

double physical_memory_bytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return INFINITY;
    return static_cast<double>(pages) * static_cast<double>(page_size);
}

double soft_limit(int resource) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return INFINITY;
    return static_cast<double>(limit.rlim_cur);
}

double thread_stack_bytes() {
    const double stack = soft_limit(RLIMIT_STACK);
    return std::isinf(stack) ? unlimited_stack_default : stack;
}

// A limit file's number; "max", a missing file or anything else that is no number: no limit.
double limit_in(const std::string& path) {
    std::ifstream file(path);
    double bytes = 0.0;
    if (!(file >> bytes) || !(bytes > 0.0)) return INFINITY;
    return bytes;
}

// The group path of "0::/path" (v2), or of the v1 line whose controllers include memory.
bool group_of(const std::string& self, std::string& v2, std::string& v1) {
    std::ifstream file(self);
    if (!file) return false;
    std::string line;
    while (std::getline(file, line)) {
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty()) v2 = path;
        std::istringstream names(controllers);
        for (std::string name; std::getline(names, name, ',');)
            if (name == "memory") v1 = path;
    }
    return true;
}

// The smallest limit of name in the group at path and every group above it.
double smallest_on_path(const std::string& root, std::string path, const std::string& name,
                        std::string& file) {
    double smallest = INFINITY;
    while (true) {
        const std::string candidate = root + (path == "/" ? "" : path) + "/" + name;
        const double limit = limit_in(candidate);
        if (limit < smallest) {
            smallest = limit;
            file = candidate;
        }
        if (path.empty() || path == "/") return smallest;
        const std::size_t slash = path.find_last_of('/');
        path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    }
}

struct Candidate {
    double limit;
    double held;                // what the process already holds that the limit counts
    std::string before, after;  // the message's words around the limit
    double threads_take = 0.0;  // of held, what the threads to be started will reserve
    std::string threads_words;  // what they reserve, for the message
};

}  // namespace

Process_sizes process_sizes(int process) {
    Process_sizes sizes;
    std::ifstream statm(process == 0 ? std::string("/proc/self/statm")
                                     : "/proc/" + std::to_string(process) + "/statm");
    double size = 0, resident = 0, shared = 0, text = 0, library = 0, data = 0;
    if (!(statm >> size >> resident >> shared >> text >> library >> data)) return sizes;
    const double page = static_cast<double>(::sysconf(_SC_PAGESIZE));
    sizes.virtual_bytes = size * page;
    sizes.resident_bytes = resident * page;
    sizes.data_bytes = data * page;
    return sizes;
}

std::string megabytes_text(double bytes) {
    std::ostringstream text;
    text << std::llround(bytes / megabyte) << " MB";
    return text.str();
}

double cgroup_memory_limit(const Cgroup_files& files, std::string& file) {
    std::string v2, v1;
    if (!group_of(files.self, v2, v1)) return INFINITY;
    // A hybrid hierarchy mounts the v2 groups under unified/.
    for (const std::string& root : {files.root, files.root + "/unified"}) {
        if (v2.empty()) break;
        const double limit = smallest_on_path(root, v2, "memory.max", file);
        if (!std::isinf(limit)) return limit;
    }
    if (v1.empty()) return INFINITY;
    // v1 writes "no limit" as the largest page-aligned 64-bit number; every limit above the
    // machine's memory is none in effect, and the machine's own limit is counted anyway.
    return smallest_on_path(files.root + "/memory", v1, "memory.limit_in_bytes", file);
}

Memory_room memory_room(int threads, const Cgroup_files& files) {
    const Process_sizes held = process_sizes();
    // One thread runs in the main thread; more start that many of their own.
    const double started = threads > 1 ? static_cast<double>(threads) : 0.0;
    const double stacks = started * thread_stack_bytes();
    std::string cgroup_file;
    const double cgroup = cgroup_memory_limit(files, cgroup_file);
    const double address_space = soft_limit(RLIMIT_AS), data = soft_limit(RLIMIT_DATA);
    const double machine = physical_memory_bytes();
    const Candidate candidates[] = {
        {machine, held.resident_bytes, "the ", " of memory of this machine", 0.0, ""},
        {cgroup, held.resident_bytes, "the memory limit of ", " of its control group (" + cgroup_file + ")",
         0.0, ""},
        {address_space, held.virtual_bytes + stacks + started * arena_reserve, "the address-space limit of ",
         " of this process (ulimit -v)", stacks + started * arena_reserve, "stacks and malloc arenas"},
        {data, held.data_bytes + stacks, "the data limit of ", " of this process (ulimit -d)", stacks,
         "stacks"},
    };
    Memory_room room{INFINITY, "", INFINITY, 0.0, ""};
    for (const Candidate& candidate : candidates) {
        if (std::isinf(candidate.limit)) continue;
        const double left = std::max(candidate.limit - candidate.held, 0.0);
        if (left < room.bytes)
            room = {left, candidate.before + megabytes_text(candidate.limit) + candidate.after,
                    std::max(candidate.limit - (candidate.held - candidate.threads_take), 0.0),
                    candidate.threads_take, candidate.threads_words};
    }
    return room;
}
