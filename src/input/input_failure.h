#pragma once

#include <string>

// Writes "File :< path >text" as one flushed line and ends the process with status 1.
[[noreturn]] void fail_with_file(const std::string& path, const std::string& text);
