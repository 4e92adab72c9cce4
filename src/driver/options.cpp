#include "driver/options.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

#include "messages/fatal.h"

namespace {

// Each option's value is converted as it always was: text as given, atof or atoi.
struct Text_option {
    const char* name;
    std::string Options::*field;
};
struct Real_option {
    const char* name;
    double Options::*field;
};
struct Integer_option {
    const char* name;
    int Options::*field;
};

const Text_option text_options[] = {
    {"-i", &Options::input},    {"-i2", &Options::low_input}, {"-o", &Options::output},
    {"-o2", &Options::output2}, {"-o3", &Options::output3},
};
const Real_option real_options[] = {
    {"-t", &Options::temperature},
    {"-rho", &Options::rho},
    {"-theta1", &Options::theta1},
    {"-delta0", &Options::delta0},
    {"-mu1", &Options::mu1},
    {"-beta", &Options::beta},
    {"-tau", &Options::tau},
    {"-phi", &Options::phi},
    {"-mu2", &Options::mu2},
    {"-d1", &Options::move_bond_limit},
    {"-res", &Options::resolution},
    {"-e", &Options::expansion_index},
    {"-t2", &Options::fine_temperature},
};
const Integer_option integer_options[] = {
    {"-l", &Options::length},
    {"-d0", &Options::d0},
    {"-cost", &Options::cost},
};

void assign_option(Options& options, const char* name, const char* value) {
    for (const Text_option& option : text_options) {
        if (std::strcmp(name, option.name) == 0) options.*option.field = value;
    }
    for (const Real_option& option : real_options) {
        if (std::strcmp(name, option.name) == 0) options.*option.field = std::atof(value);
    }
    for (const Integer_option& option : integer_options) {
        if (std::strcmp(name, option.name) == 0) options.*option.field = std::atoi(value);
    }
    if (std::strcmp(name, "-seed") == 0) {
        options.seed_given = true;
        options.seed_text = value;
    }
}

[[noreturn]] void refuse(const std::string& message) {
    std::cout << message << std::endl;
    fatal_exit(1);
}

}  // namespace

void set_default_options(Options& options) {
    options.input = "none";
    options.low_input = "int2";
    options.output = "none1";
    options.output2 = "none2";
    options.output3 = "none3";
    options.length = 0;
    options.temperature = 10.0;
    options.rho = 1.0;
    options.theta1 = 0.7;
    options.delta0 = 8.0;
    options.mu1 = 20.0;
    options.beta = 1.0;
    options.tau = 1.0;
    options.phi = 0.1;
    options.d0 = 5;
    options.mu2 = 2.0;
    options.cost = 0;
    options.move_bond_limit = 8.0;
    options.resolution = 0.5;
    options.expansion_index = 0.18;
    options.fine_temperature = 0.1;
    options.seed_given = false;
    options.seed_text.clear();
    options.help = false;
}

Options scan_options(int argc, const char* const* argv) {
    Options options;
    set_default_options(options);
    for (int p = 1; p <= argc - 2; ++p) assign_option(options, argv[p], argv[p + 1]);
    for (int p = 1; p < argc; ++p) {
        if (std::strcmp(argv[p], "-h") == 0 || std::strcmp(argv[p], "--help") == 0) options.help = true;
    }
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

bool is_two_stage(const Options& options) { return options.resolution < 0.25; }

void check_options(const Options& options) {
    if (options.input == "none") refuse("you should insert a target distances file");
    if (std::isnan(options.resolution)) {
        std::ostringstream message;
        message << "The -res value is not a number (" << options.resolution
                << "): give the target resolution in Mb, for example -res 0.5";
        refuse(message.str());
    }
    if (is_two_stage(options) && options.low_input == "int2") {
        refuse("you should insert a low-resolution target distances file");
    }
    std::uint32_t seed = 0;
    if (options.seed_given && !parse_seed(options.seed_text, seed)) {
        refuse("The -seed value must be an unsigned 32-bit decimal number (0 to 4294967295), not \"" +
               options.seed_text + "\"");
    }
}
