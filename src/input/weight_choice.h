#pragma once

#include <string>
#include <vector>

// Which of a contact file's own balancing weights a run uses (-weight): a weight column of a
// cooler's bins table, or a normalization vector of a .hic file. NONE reads no weights: the counts
// stay raw.
inline constexpr char default_weight_name[] = "weight";  // cooler's and cooltools' default column
inline constexpr char raw_counts_weight_name[] = "NONE";

struct Weight_choice {
    std::string name = default_weight_name;
    bool given = false;  // named on the command line: a file that lacks it is refused
};

// The -weight value; empty text is the default.
Weight_choice parse_weight_choice(const std::string& text);

// Whether the choice reads no weights at all (NONE).
bool uses_raw_counts(const Weight_choice& choice);

// The weights to read among those the file holds (`available`, named by `kind`, "weight column"
// for a cooler): the chosen name when the file has it, "" for raw counts or when the default is
// missing (such a file is balanced by iterative correction). A given name the file lacks ends the
// process with a message that lists the ones it has.
std::string select_weights(const Weight_choice& choice, const std::vector<std::string>& available,
                           const std::string& path, const std::string& kind);
