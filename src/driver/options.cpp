#include "driver/options.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <type_traits>
#include <variant>

#include "driver/option_table.h"
#include "expansion/expand_list.h"
#include "messages/fatal.h"
#include "model/exclusion_grid.h"

namespace {

void convert(std::string& field, const char* value) { field = value; }
void convert(double& field, const char* value) { field = std::atof(value); }
void convert(int& field, const char* value) { field = std::atoi(value); }
void convert(Seed_option& field, const char* value) {
    std::uint32_t number = 0;
    if (parse_seed(value, number)) {
        field = Seed_option{number, std::nullopt};
    } else {
        field = Seed_option{std::nullopt, std::string(value)};
    }
}

// Whether the number an integer's text begins with, as atoi reads it, lies beyond an int.
bool beyond_int(const char* value) {
    errno = 0;
    const long long number = std::strtoll(value, nullptr, 10);
    return errno == ERANGE || number < INT_MIN || number > INT_MAX;
}

void note_range(Options& options, const Option_row& row, const char* value) {
    std::erase_if(options.out_of_range, [&](const auto& noted) { return noted.first == row.name; });
    if (beyond_int(value)) options.out_of_range.emplace_back(row.name, value);
}

void assign(Options& options, const Option_row& row, const char* value) {
    std::visit(
        [&](auto member) {
            if constexpr (std::is_same_v<decltype(member), int Options::*>) note_range(options, row, value);
            convert(options.*member, value);
        },
        row.field);
}

void reset(Options& options, const Option_row& row) {
    std::visit(
        [&](auto member) {
            if constexpr (std::is_same_v<decltype(member), Seed_option Options::*>) {
                options.*member = Seed_option{};
            } else {
                convert(options.*member, row.default_value);
            }
        },
        row.field);
}

bool is_help(const char* argument) {
    return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0;
}

bool is_version(const char* argument) {
    return std::strcmp(argument, "-v") == 0 || std::strcmp(argument, "--version") == 0;
}

bool looks_like_option(const char* argument) {
    const char letter = argument[0] == '-' ? argument[1] : '\0';
    return (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z');
}

bool is_unknown_option(const char* const* argv, int p) {
    const char* argument = argv[p];
    if (!looks_like_option(argument) || find_option(argument) != nullptr) return false;
    if (is_help(argument) || is_version(argument)) return false;
    return !(p >= 2 && find_option(argv[p - 1]) != nullptr);
}

bool is_value_of_option(const char* const* argv, int p) {
    return p >= 2 && find_option(argv[p - 1]) != nullptr;
}

// The scan skips these without a word; the warnings say so. Unknown option names have their
// own line.
void note_skipped_arguments(Options& options, int argc, const char* const* argv) {
    for (int p = 1; p < argc; ++p) {
        const char* argument = argv[p];
        if (find_option(argument) != nullptr) {
            if (p == argc - 1 && !is_value_of_option(argv, p))
                options.scan_warnings.push_back(std::string("Warning: ") + argument +
                                                " stands last without a value and is ignored");
            continue;
        }
        if (is_help(argument) || is_version(argument) || is_value_of_option(argv, p)) continue;
        // An unknown option name and what follows it have the unknown option's line.
        if (looks_like_option(argument) || (p >= 2 && is_unknown_option(argv, p - 1))) continue;
        options.scan_warnings.push_back(std::string("Warning: argument \"") + argument +
                                        "\" is neither an option nor the value of one, and is skipped");
    }
}

// An option still at its default counts as not given.
bool at_default(const std::string& value, const char* name) {
    return value == find_option(name)->default_value;
}

// Integer options whose value is checked: beyond an int, atoi's result would be checked
// instead of the number given (99999999999999999999 reads as -1, 4294967297 as 1).
const char* const checked_integers[] = {"-refine", "-rwindow", "-rsweeps", "-balance"};

void check_integer_ranges(const Options& options) {
    for (const auto& [name, text] : options.out_of_range) {
        if (std::find_if(std::begin(checked_integers), std::end(checked_integers),
                         [&](const char* checked) { return name == checked; }) == std::end(checked_integers))
            continue;
        fail("The " + name + " value " + text +
             " is out of range: an integer option takes whole numbers from " + std::to_string(INT_MIN) +
             " to " + std::to_string(INT_MAX));
    }
}

// Values that make no sense for excluded volume or the refinement.
void check_model_options(const Options& options) {
    std::ostringstream message;
    if (!(options.exclude >= 0.0 && options.exclude <= max_exclusion_radius)) {
        message << "The -exclude value must be a distance from 0 to " << max_exclusion_radius
                << " lattice units, not " << options.exclude;
    } else if (options.refine != 0 && options.refine != 1) {
        message << "The -refine value must be 0 or 1, not " << options.refine;
    } else if (options.refine_window < 1) {
        message << "The -rwindow value must be a whole number of beads from 1 on, not "
                << options.refine_window;
    } else if (options.refine_sweeps < 1) {
        message << "The -rsweeps value must be a whole number of moves per bead from 1 on, not "
                << options.refine_sweeps;
    } else if (!(options.refine_t0 > 0.0 && std::isfinite(options.refine_t0))) {
        message << "The -rt value must be a temperature above 0, not " << options.refine_t0;
    }
    if (!message.str().empty()) fail(message.str());
}

}  // namespace

void set_default_options(Options& options) {
    for (const Option_row& row : option_table()) reset(options, row);
    options.help = false;
    options.version = false;
    options.unknown.clear();
    options.out_of_range.clear();
    options.given.clear();
    options.scan_warnings.clear();
}

Options scan_options(int argc, const char* const* argv) {
    Options options;
    set_default_options(options);
    for (int p = 1; p <= argc - 2; ++p) {
        if (const Option_row* row = find_option(argv[p])) {
            assign(options, *row, argv[p + 1]);
            options.given.push_back(row->name);
        }
    }
    for (int p = 1; p < argc; ++p) {
        if (is_help(argv[p])) options.help = true;
        if (is_version(argv[p])) options.version = true;
        if (is_unknown_option(argv, p)) options.unknown.push_back(argv[p]);
    }
    note_skipped_arguments(options, argc, argv);
    return options;
}

bool parse_seed(const std::string& text, std::uint32_t& value) {
    if (text.empty()) return false;
    std::uint64_t number = 0;
    for (char digit : text) {
        if (digit < '0' || digit > '9') return false;
        number = number * 10 + static_cast<std::uint64_t>(digit - '0');
        if (number > UINT32_MAX) return false;
    }
    value = static_cast<std::uint32_t>(number);
    return true;
}

bool is_two_stage(const Options& options) {
    if (options.stages == "1") return false;
    if (options.stages == "2") return true;
    return options.resolution < two_stage_below_mb;
}

bool option_named(const Options& options, const char* name) {
    return std::find(options.given.begin(), options.given.end(), name) != options.given.end();
}

std::string coarse_bead_size(const Options& options) {
    if (!uses_contacts(options)) return "500 kb";
    std::ostringstream text;
    text << fine_beads_per_segment * options.resolution * 1000.0 << " kb";
    return text.str();
}

bool option_given(const Options& options, const std::string Options::*field, const char* name) {
    return !at_default(options.*field, name);
}

bool uses_contacts(const Options& options) { return option_given(options, &Options::contacts, "-contacts"); }

bool completes_targets(const Options& options) {
    return options.complete == "1" || (options.complete == "auto" && uses_contacts(options));
}

namespace {

void check_contact_options(const Options& options) {
    if (uses_contacts(options) && option_given(options, &Options::input, "-i"))
        fail("Give either -i (target distances) or -contacts (contact counts), not both");
    if (uses_contacts(options) && option_given(options, &Options::low_input, "-i2"))
        fail("-i2 cannot be used with -contacts: the coarse targets are made from the same contacts");
    if (!uses_contacts(options) && option_given(options, &Options::chrom, "-chrom"))
        fail("-chrom selects a chromosome of a -contacts cooler file; there is no -contacts");
    if (options.balance != 0 && options.balance != 1) fail("The -balance value must be 1 or 0");
    if (!(options.alpha > 0.0) || !std::isfinite(options.alpha)) {
        std::ostringstream message;
        message << "The -alpha value must be a positive number, not " << options.alpha;
        fail(message.str());
    }
    if (options.complete != "auto" && options.complete != "0" && options.complete != "1")
        fail("The -complete value must be 1, 0 or auto, not \"" + options.complete + "\"");
    if (options.stages != "auto" && options.stages != "1" && options.stages != "2")
        fail("The -stages value must be 1, 2 or auto, not \"" + options.stages + "\"");
    if (options.verbose != 0 && options.verbose != 1) {
        fail("The -verbose value must be 0 or 1, not " + std::to_string(options.verbose));
    }
}

}  // namespace

void check_options(const Options& options) {
    check_integer_ranges(options);
    check_contact_options(options);
    if (at_default(options.input, "-i") && !uses_contacts(options))
        fail("you should insert a target distances file");
    if (std::isnan(options.resolution)) {
        std::ostringstream message;
        message << "The -res value is not a number (" << options.resolution
                << "): give the target resolution in Mb, for example -res 0.5";
        fail(message.str());
    }
    if (is_two_stage(options) && at_default(options.low_input, "-i2") && !uses_contacts(options)) {
        fail("you should insert a low-resolution target distances file");
    }
    check_model_options(options);
    if (options.seed.refused) {
        fail("The -seed value must be an unsigned 32-bit decimal number (0 to 4294967295), not \"" +
             *options.seed.refused + "\"");
    }
    for (const Option_row& row : option_table()) {
        if (row.check == nullptr) continue;
        std::string problem = row.check(options);
        if (!problem.empty()) fail(problem);
    }
}
