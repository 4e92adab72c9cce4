#pragma once

#include <string>

// The room a run has for its data: the least, over the physical memory of the machine, the
// memory limit of the process's control group and its address-space and data limits, of what
// the limit leaves beside what the process already holds under it.
struct Memory_room {
    double bytes = 0.0;
    std::string limit;  // the binding limit as a message names it: "the 25103 MB of memory of this machine"
    double bytes_without_threads = 0.0;  // the room were no thread started
    double threads_bytes = 0.0;          // what the threads started reserve under that limit
    std::string threads_reserve;         // what they reserve: "stacks and malloc arenas", "stacks"
};

// The sizes of a process as /proc/PID/statm gives them; zeros where they cannot be read.
struct Process_sizes {
    double virtual_bytes = 0.0;  // every mapping: libraries, stacks, reserved heaps
    double resident_bytes = 0.0;
    double data_bytes = 0.0;  // what RLIMIT_DATA counts: the heap and private writable mappings
};

// process: a process id, 0 for this process.
Process_sizes process_sizes(int process = 0);

// Where the control group of the process and its files are found; a test may point them elsewhere.
struct Cgroup_files {
    std::string self = "/proc/self/cgroup";
    std::string root = "/sys/fs/cgroup";
};

// The memory limit of the process's control group in bytes: the smallest memory.max (cgroup v2)
// on the path from its group up to the root, or else memory.limit_in_bytes (v1). Infinite when
// there is none; file names the limiting file.
double cgroup_memory_limit(const Cgroup_files& files, std::string& file);

// threads: the -threads of the run; beyond one, each starts with a stack and a malloc arena of its
// own in the address space.
Memory_room memory_room(int threads, const Cgroup_files& files = {});

// A number of bytes as the memory messages write it: whole megabytes (10^6 bytes).
std::string megabytes_text(double bytes);
