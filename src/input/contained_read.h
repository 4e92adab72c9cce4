#pragma once

#include <cstddef>
#include <functional>
#include <string>

// How a read run in a child process ended.
enum class Contained_outcome {
    finished,       // it returned or refused the file with a message: the same read may run here
    library_fault,  // a library it calls crashed (a corrupt file drives it outside its checks)
    memory_bound,   // it held more than the bound and was stopped
};

// Bytes a contained read may hold beyond what the process held when it began.
inline constexpr std::size_t contained_read_memory = std::size_t{1} << 30;

// Runs read in a forked child with its console silenced, stopped once it holds more than
// contained_read_memory, and a crash inside the library named by library_name (its file name
// holds that text) told apart from one in our own code, which is left to crash again here.
// A library that loops allocating or dies on a corrupt file is so kept from this process.
Contained_outcome run_contained(const std::function<void()>& read, const std::string& library_name);
