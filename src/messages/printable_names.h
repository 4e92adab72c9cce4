#pragma once

#include <string>
#include <vector>

// Names that come from a file or the command line (chromosome names above all) may hold tabs,
// line ends or other control bytes, which would split a message over lines or a tab-separated
// file into more fields. Written through here they stay on their line: a backslash becomes
// "\\", a tab "\t", a line feed "\n", a carriage return "\r" and any other control byte "\xHH".
std::string printable_name(const std::string& name);

// printable_name for a message: a name longer than 80 bytes is cut after its first 60 and its
// length said, "chrAAAA... (100000 bytes)", so that one name does not fill the console.
std::string shown_name(const std::string& name);

// The names, each as shown_name shows it, joined by ", ".
std::string joined_names(const std::vector<std::string>& names);
