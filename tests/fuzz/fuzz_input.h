#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>

#include "chromlat/messages/fatal.h"

// The readers take a path, so every fuzz input goes through a real file; their console text is
// captured so that a fatal condition can be checked against the messages the readers may write.
class fuzz_input {
public:
    fuzz_input(const std::uint8_t* data, std::size_t size) {
        static const std::string path = make_path();
        path_ = path;
        std::FILE* file = std::fopen(path_.c_str(), "wb");
        if (file == nullptr) std::abort();
        if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
        std::fclose(file);
        saved_ = std::cout.rdbuf(captured_.rdbuf());
    }
    ~fuzz_input() { std::cout.rdbuf(saved_); }
    fuzz_input(const fuzz_input&) = delete;
    fuzz_input& operator=(const fuzz_input&) = delete;

    const std::string& path() const { return path_; }
    std::string console() const { return captured_.str(); }

    // A fatal condition must end with exit status 1 and a console text made only of the allowed
    // lines; anything else is a fault worth a crash report.
    void check_fatal(const fatal_error& error, const std::regex& allowed) const {
        if (error.status != 1 || !std::regex_match(console(), allowed)) {
            std::cerr << "unexpected fatal text (status " << error.status << "):\n" << console() << "\n";
            std::abort();
        }
    }

private:
    static std::string make_path() {
        const char* base = std::getenv("TMPDIR");
        return std::string(base && *base ? base : "/tmp") + "/chromlat_fuzz_" + std::to_string(::getpid());
    }

    std::string path_;
    std::ostringstream captured_;
    std::streambuf* saved_ = nullptr;
};
