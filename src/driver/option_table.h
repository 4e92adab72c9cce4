#pragma once

#include <span>
#include <string>
#include <variant>

#include "chromlat/driver/options.h"

// What the usage text shows in the value column of an option.
enum class Option_kind { path, text, real, integer };

const char* option_kind_name(Option_kind kind);

// The field an option's value goes to. The field's type decides the conversion: a text is
// kept as given, a double read with atof, an int with atoi, a seed parsed by parse_seed.
using Option_field =
    std::variant<std::string Options::*, double Options::*, int Options::*, Seed_option Options::*>;

// One command-line option. The default is written as a value on the command line would be
// and converted the same way; a seed's default, "random", leaves it unset. The checks of the
// values are in driver/option_checks.
struct Option_row {
    const char* name;
    Option_field field;
    Option_kind kind;
    const char* default_value;
    const char* help;
};

// Every option that takes a value, in the order of the usage text.
std::span<const Option_row> option_table();

// The row of the option with exactly this name, or nullptr.
const Option_row* find_option(const char* name);
