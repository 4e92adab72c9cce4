/*
 * Turns the command line into an Options object and answers questions about what the options mean
 * together. Construction fills the fields from the option table; scan_options then assigns the
 * given values, and further passes collect help and version requests, unknown names and skipped
 * arguments. Problems are only recorded here, as out_of_range notes, a refused seed or warnings,
 * for the checks and the caller to act on. The predicates at the end resolve "auto" values, mostly
 * by whether -contacts is given, so other code should ask them and not compare the texts.
 */
#include "chromlat/driver/options.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <type_traits>
#include <variant>

#include "chromlat/driver/option_table.h"
#include "chromlat/expansion/expand_list.h"
#include "chromlat/messages/fatal.h"
#include "chromlat/model/exclusion_grid.h"
#include "chromlat/targets/conversion.h"

namespace {

void convert(std::string& field, const char* value) { field = value; }
void convert(double& field, const char* value) { field = std::atof(value); }
void convert(int& field, const char* value) { field = std::atoi(value); }
// Exactly one of the two members is set, so a refused seed keeps its text for the message.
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
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would be
    // taken for this number's.
    errno = 0;
    const long long number = std::strtoll(value, nullptr, 10);
    return errno == ERANGE || number < INT_MIN || number > INT_MAX;
}

void note_range(Options& options, const Option_row& row, const char* value) {
    // The last value of a repeated option wins, so the note on an earlier one must go: "-cost
    // 9999999999 -cost 1" leaves no note.
    std::erase_if(options.out_of_range, [&](const auto& noted) { return noted.first == row.name; });
    if (beyond_int(value)) options.out_of_range.emplace_back(row.name, value);
}

void assign(Options& options, const Option_row& row, const char* value) {
    std::visit(
        [&](auto member) {
            // The member pointer's type is known at compile time in each instance of the lambda,
            // so only int fields are range-checked.
            if constexpr (std::is_same_v<decltype(member), int Options::*>) note_range(options, row, value);
            convert(options.*member, value);
        },
        row.field);
}

void reset(Options& options, const Option_row& row) {
    std::visit(
        [&](auto member) {
            // "random" is no number; passing it to convert would record a refused seed, and
            // seed_problem would then end every run without -seed.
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
    // A letter must follow the dash, so "-5" and a lone "-" can be values. Reading argument[1] is
    // fine after a dash, as it is at worst the closing zero.
    const char letter = argument[0] == '-' ? argument[1] : '\0';
    return (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z');
}

bool is_unknown_option(const char* const* argv, int p) {
    const char* argument = argv[p];
    if (!looks_like_option(argument) || find_option(argument) != nullptr) return false;
    if (is_help(argument) || is_version(argument)) return false;
    // A word right after a known option is its value, so in "-o -foo" nothing is unknown. From p =
    // 2 on, the word before is not the program name.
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
            // The scan needs a following argument, so an option in last place is never assigned.
            // In "-o -i" the -i is last too, but it is the value of -o and draws no warning.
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

}  // namespace

// Fields without a row that are not named here, such as chain_bins, keep what they hold.
void set_default_options(Options& options) {
    for (const Option_row& row : option_table()) reset(options, row);
    options.help = false;
    options.version = false;
    options.unknown.clear();
    options.out_of_range.clear();
    options.given.clear();
    options.scan_warnings.clear();
}

Options::Options() { set_default_options(*this); }

Options scan_options(int argc, const char* const* argv) {
    Options options;
    // Stopping at argc - 2 keeps argv[p + 1] inside the arguments. The step is one even after a
    // match, so a value that is itself an option name is also read as an option.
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
        // Testing after each digit keeps the next product far below the 64-bit limit. 4294967295
        // passes, 4294967296 is refused, and value is then left unchanged.
        if (number > UINT32_MAX) return false;
    }
    value = static_cast<std::uint32_t>(number);
    return true;
}

bool is_two_stage(const Options& options) {
    if (options.stages == "1") return false;
    if (options.stages == "2") return true;
    // An explicit 1 or 2 has been answered above. Otherwise a fine resolution asks for two stages,
    // unless a known bin count is too small; a count of 0 leaves the choice to the resolution
    // alone.
    return options.resolution < two_stage_below_mb &&
           (options.chain_bins == 0 || options.chain_bins >= two_stage_from_bins);
}

bool option_named(const Options& options, const char* name) {
    // Tells whether the name was given with a value, even one equal to the default, which
    // option_given cannot tell.
    return std::find(options.given.begin(), options.given.end(), name) != options.given.end();
}

std::string coarse_bead_size(const Options& options) {
    if (!uses_contacts(options)) return "500 kb";
    std::ostringstream text;
    // Mb times 1000 gives kb, so at 0.05 Mb each fine bead adds 50 kb to the coarse one.
    text << fine_beads_per_segment * options.resolution * 1000.0 << " kb";
    return text.str();
}

bool option_given(const Options& options, const std::string Options::*field, const char* name) {
    return options.*field != find_option(name)->default_value;
}

bool holds_out(const Options& options) { return options.holdout > 0.0; }

bool uses_contacts(const Options& options) { return option_given(options, &Options::contacts, "-contacts"); }

bool completes_targets(const Options& options) {
    return options.complete == "1" || (options.complete == "auto" && uses_contacts(options));
}

bool refines(const Options& options) { return options.refine == "1" || refines_in_segments(options); }

bool refines_in_segments(const Options& options) {
    return options.refine == "segments" || (options.refine == "auto" && uses_contacts(options));
}

bool finishes(const Options& options) {
    return options.finish == "1" || (options.finish == "auto" && uses_contacts(options));
}

bool embeds_start(const Options& options) {
    return options.embed == "1" || (options.embed == "auto" && uses_contacts(options));
}

bool chooses_exponent(const Options& options) { return options.alpha == "auto"; }

// In two stages by-zeros is not handled by sparsity and falls to exponent_by_stages, so at most
// one of the two is true.
bool exponent_by_sparsity(const Options& options) {
    return options.alpha == "by-zeros" && !is_two_stage(options);
}

namespace {

bool exponent_by_rule(const Options& options) {
    return options.alpha == "by-zeros" || options.alpha == "by-stages";
}

}  // namespace

bool exponent_by_stages(const Options& options) {
    return exponent_by_rule(options) && !exponent_by_sparsity(options);
}

// For "auto" atof finds no number and gives 0, so chooses_exponent has to be asked first.
double given_exponent(const Options& options) {
    if (exponent_by_rule(options))
        return is_two_stage(options) ? two_stage_contact_exponent : default_contact_exponent;
    return std::atof(options.alpha.c_str());
}
