/*
 * Checks how a command line becomes an Options value, and that the printed usage and the README
 * describe the same options and defaults. Most scanning tests start from the defaults, change the
 * fields a case should set, and compare the whole value with what scan_options returns, so a field
 * changed by mistake shows as well. The names given and the scan's warnings are kept in the same
 * value, and are cleared where a table is about the fields alone. Other tests cover the choice
 * between one and two stages, the parsing of seeds and the option check, which runs in a child
 * process. The usage tests read the printed text back and compare it with the defaults.
 */
#include "chromlat/driver/options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "chromlat/driver/option_checks.h"
#include "chromlat/driver/option_table.h"
#include "chromlat/driver/usage.h"
#include "support/capture.h"

namespace {

// Puts a program name in front, since the arguments proper start at index 1 of an argv. Unlike the
// argv of main, the array has no null pointer after its last entry, so the count is what bounds
// the scan.
Options scan(std::vector<const char*> args) {
    args.insert(args.begin(), "chromlat");
    return scan_options(static_cast<int>(args.size()), args.data());
}

// What the scan notes besides the fields (the options given, its warnings) cleared, for tables
// about the fields alone.
Options fields_of(Options options) {
    options.given.clear();
    options.scan_warnings.clear();
    return options;
}

// Goes through set_default_options rather than relying on the member initialisers;
// EveryRowReachesItsFieldAlone checks that the two agree.
Options defaults() {
    Options options;
    set_default_options(options);
    return options;
}

// Stream formatting drops trailing zeros, so 10.0 is shown as "10" and 0.18 as "0.18", where
// std::to_string would give "10.000000".
std::string shown(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

TEST(Options, Defaults) {
    Options o = defaults();
    EXPECT_EQ(o.input, "none");
    EXPECT_EQ(o.low_input, "int2");
    EXPECT_EQ(o.output, "none1");
    EXPECT_EQ(o.output2, "none2");
    EXPECT_EQ(o.output3, "none3");
    EXPECT_EQ(o.length, 0);
    EXPECT_EQ(o.temperature, 10.0);
    EXPECT_EQ(o.rho, 1.0);
    EXPECT_EQ(o.theta1, 0.7);
    EXPECT_EQ(o.delta0, 8.0);
    EXPECT_EQ(o.mu1, 20.0);
    EXPECT_EQ(o.beta, 1.0);
    EXPECT_EQ(o.tau, 1.0);
    EXPECT_EQ(o.phi, 0.1);
    EXPECT_EQ(o.d0, 5);
    EXPECT_EQ(o.mu2, 2.0);
    EXPECT_EQ(o.cost, 0);
    EXPECT_EQ(o.move_bond_limit, 8.0);
    EXPECT_EQ(o.resolution, 0.5);
    EXPECT_EQ(o.expansion_index, 0.18);
    EXPECT_EQ(o.fine_temperature, 0.1);
    // An empty Seed_option holds neither a number nor a refused text, which is how a run without
    // -seed is told apart from one with seed 0.
    EXPECT_EQ(o.seed, Seed_option{});
    EXPECT_FALSE(o.help);
    EXPECT_FALSE(o.version);
    EXPECT_TRUE(o.unknown.empty());
    // The scan result is compared without fields_of, so an empty command line must also leave the
    // given names and the warnings empty.
    EXPECT_EQ(scan({}), o);
}

TEST(Options, ScanQuirks) {
    struct Case {
        const char* name;
        std::vector<const char*> args;
        // A case states just its differences from the defaults; the fields it does not touch are
        // thereby required to stay as they were.
        std::function<void(Options&)> expect;  // applied to the defaults
    };
    const std::vector<Case> cases = {
        {"plain pair", {"-i", "m.txt"}, [](Options& o) { o.input = "m.txt"; }},
        {"a value that is an option name sets it too",
         {"-o", "-t", "5"},
         [](Options& o) {
             // -o takes "-t" as its value, yet the scan then looks at "-t" again as an option of
             // its own, and that one takes the 5.
             o.output = "-t";
             o.temperature = 5;
         }},
        {"a lone last option is ignored", {"-i", "m.txt", "-t"}, [](Options& o) { o.input = "m.txt"; }},
        {"a lone option alone is ignored", {"-t"}, [](Options&) {}},
        {"the last occurrence wins", {"-i", "a.txt", "-i", "b.txt"}, [](Options& o) { o.input = "b.txt"; }},
        {"unknown arguments are skipped",
         {"foo", "-x", "-i", "m", "bar"},
         [](Options& o) {
             o.input = "m";
             // "foo" and "bar" do not begin with a dash, so they are not taken for misspelt
             // options. -x is noted, and the -i after it is still read with its value.
             o.unknown = {"-x"};
         }},
        {"names match whole and exact",
         {"-I", "a", "--i", "b", "-i ", "c", "-i2x", "d"},
         [](Options& o) {
             // The three noted names differ from -i by case, a trailing blank and extra
             // characters. "--i" is left out because a dash, not a letter, follows its first dash.
             // None of the values a to d reaches a field.
             o.unknown = {"-I", "-i ", "-i2x"};
         }},
        {"a misspelt option is noted, its value skipped",
         {"-sed", "5"},
         [](Options& o) { o.unknown = {"-sed"}; }},
        {"the value of an option is not noted", {"-o", "-sed"}, [](Options& o) { o.output = "-sed"; }},
        {"an unknown option before another is noted too",
         {"-foo", "-bar", "-seed"},
         [](Options& o) {
             // -bar is noted although it stands where the value of -foo would be. The closing
             // -seed is a known name without a value, so it sets nothing and is not listed here.
             o.unknown = {"-foo", "-bar"};
         }},
        {"a dash and no letter is no option name", {"-", "--seed", "-5", "-.5"}, [](Options&) {}},
        {"-v anywhere asks for the version",
         {"-i", "-v"},
         [](Options& o) {
             // The same argument counts twice: as the file name of -i and as the request for the
             // version.
             o.input = "-v";
             o.version = true;
         }},
        {"--version", {"--version"}, [](Options& o) { o.version = true; }},
        {"atof reads a prefix",
         {"-t", "3.5e1x", "-d1", "abc"},
         [](Options& o) {
             // atof stops at the first character that does not fit: "3.5e1x" is read as 3.5e1 =
             // 35, and "abc", with no number at its start, gives 0.
             o.temperature = 35;
             o.move_bond_limit = 0;
         }},
        {"atoi truncates",
         {"-d0", "7.9", "-cost", "1.5", "-l", "-3"},
         [](Options& o) {
             // atoi stops at the decimal point, so 7.9 becomes 7 and 1.5 becomes 1, without
             // rounding. A negative length passes the scan unchanged.
             o.d0 = 7;
             o.cost = 1;
             o.length = -3;
         }},
        {"-res that is not a number reads as 0", {"-res", "low"}, [](Options& o) { o.resolution = 0; }},
        {"-seed keeps a text that is no number",
         {"-seed", "x12"},
         [](Options& o) { o.seed.refused = "x12"; }},
        {"-seed is parsed as it is scanned",
         {"-seed", "4294967295"},
         [](Options& o) { o.seed.value = 4294967295u; }},
        {"the last -seed wins over a refused one",
         {"-seed", "x", "-seed", "7"},
         [](Options& o) { o.seed.value = 7; }},
        {"a lone last -seed is ignored", {"-i", "m.txt", "-seed"}, [](Options& o) { o.input = "m.txt"; }},
        {"-h anywhere asks for help",
         {"-o", "-h"},
         [](Options& o) {
             o.output = "-h";
             o.help = true;
         }},
        {"--help as the last argument",
         {"-i", "m", "--help"},
         [](Options& o) {
             // --help takes no value, so standing last does not make it ignored as a lone -t is.
             o.input = "m";
             o.help = true;
         }},
    };
    for (const Case& c : cases) {
        Options expected = defaults();
        c.expect(expected);
        EXPECT_EQ(fields_of(scan(c.args)), expected) << c.name;
    }
}

// Arguments the scan skips are still skipped, now with a warning; an unknown option name has its
// own line (Options.unknown), and a well-formed command line has none.
TEST(Options, SkippedArgumentsAreNoted) {
    struct Case {
        std::vector<const char*> args;
        std::vector<std::string> warnings;
    };
    // The warnings are compared as a whole list, so their wording, number and order matter. "-5"
    // gets the same warning as a stray word, since a dash followed by a digit is not taken for an
    // option name.
    const std::vector<Case> cases = {
        {{"-i", "m.txt", "-o", "out.txt", "-seed", "7"}, {}},
        {{"-i", "m.txt", "-seed"}, {"Warning: -seed stands last without a value and is ignored"}},
        {{"-o", "-seed"}, {}},  // -seed is the value of -o
        {{"-i", "m.txt", "extra"},
         {"Warning: argument \"extra\" is neither an option nor the value of one, and is skipped"}},
        {{"stray", "-i", "m.txt", "5", "-5"},
         {"Warning: argument \"stray\" is neither an option nor the value of one, and is skipped",
          "Warning: argument \"5\" is neither an option nor the value of one, and is skipped",
          "Warning: argument \"-5\" is neither an option nor the value of one, and is skipped"}},
        {{"-sed", "5", "-i", "m.txt"}, {}},  // the unknown option's line covers its value
        {{"-h", "-i", "m.txt"}, {}},
    };
    for (const Case& c : cases) {
        const Options o = scan(c.args);
        EXPECT_EQ(o.scan_warnings, c.warnings) << c.args.size() << " " << c.args.back();
    }
    // The given names are kept in command-line order with repeats, and their values are left out;
    // -res is therefore listed twice although its last value wins.
    EXPECT_EQ(scan({"-res", "0.05", "-i", "m", "-res", "0.1"}).given,
              (std::vector<std::string>{"-res", "-i", "-res"}));
}

TEST(Options, EveryOptionReachesItsField) {
    // The numbers 6 to 22 and the letters a to e are all different, so two options wired to each
    // other's fields would show up.
    Options o =
        scan({"-i",    "a",   "-i2",  "b",    "-o",   "c",       "-o2", "d",       "-o3",  "e",     "-l",
              "6",     "-t",  "7",    "-rho", "8",    "-theta1", "9",   "-delta0", "10",   "-mu1",  "11",
              "-beta", "12",  "-tau", "13",   "-phi", "14",      "-d0", "15",      "-mu2", "16",    "-cost",
              "17",    "-d1", "18",   "-res", "19",   "-e",      "20",  "-t2",     "21",   "-seed", "22"});
    EXPECT_EQ(o.input, "a");
    EXPECT_EQ(o.low_input, "b");
    EXPECT_EQ(o.output, "c");
    EXPECT_EQ(o.output2, "d");
    EXPECT_EQ(o.output3, "e");
    EXPECT_EQ(o.length, 6);
    EXPECT_EQ(o.temperature, 7);
    EXPECT_EQ(o.rho, 8);
    EXPECT_EQ(o.theta1, 9);
    EXPECT_EQ(o.delta0, 10);
    EXPECT_EQ(o.mu1, 11);
    EXPECT_EQ(o.beta, 12);
    EXPECT_EQ(o.tau, 13);
    EXPECT_EQ(o.phi, 14);
    EXPECT_EQ(o.d0, 15);
    EXPECT_EQ(o.mu2, 16);
    EXPECT_EQ(o.cost, 17);
    EXPECT_EQ(o.move_bond_limit, 18);
    EXPECT_EQ(o.resolution, 19);
    EXPECT_EQ(o.expansion_index, 20);
    EXPECT_EQ(o.fine_temperature, 21);
    EXPECT_EQ(o.seed.value, 22u);
    EXPECT_FALSE(o.seed.refused);
}

// Every row of the table, alone on a command line: its field takes the value and nothing
// else moves from the defaults, which a default-made Options already holds.
TEST(Options, EveryRowReachesItsFieldAlone) {
    EXPECT_EQ(Options(), defaults());
    // The loop runs over the table itself, so an option added there is tested without a change
    // here.
    for (const Option_row& row : option_table()) {
        SCOPED_TRACE(row.name);
        Options expected = defaults();
        // row.field is a variant of pointers to members. The visitor sets that member in expected
        // and returns the text that should produce the same value, so the two are chosen together
        // for the type of the field.
        const char* value = std::visit(
            [&](auto member) -> const char* {
                using Field = std::remove_reference_t<decltype(expected.*member)>;
                // The branches need if constexpr: the lambda is instantiated for each field type,
                // and assigning a string to a double member, for example, would not compile.
                if constexpr (std::is_same_v<Field, std::string>) {
                    expected.*member = "given.txt";
                    return "given.txt";
                } else if constexpr (std::is_same_v<Field, double>) {
                    // 0.375 is 3/8, which a double holds exactly, so the parsed text and the
                    // literal can be compared with ==.
                    expected.*member = 0.375;
                    return "0.375";
                } else if constexpr (std::is_same_v<Field, int>) {
                    expected.*member = 3;
                    return "3";
                } else {
                    // The remaining type is the seed's: its value is set and no refused text is
                    // kept.
                    expected.*member = Seed_option{22u, std::nullopt};
                    return "22";
                }
            },
            row.field);
        // Guards the next check: if the trial value equalled the option's default, a scan that
        // ignored the option would pass unnoticed.
        ASSERT_NE(fields_of(expected), defaults());
        EXPECT_EQ(fields_of(scan({row.name, value})), fields_of(expected));
        // Here the given names are kept, and the list must hold this one name and not the value
        // after it.
        EXPECT_EQ(scan({row.name, value}).given, std::vector<std::string>{row.name});
    }
}

TEST(Options, ModeChoiceAtQuarterMegabase) {
    struct Case {
        const char* res;
        bool two_stage;
    };
    // The limit itself belongs to the single stage: 0.25 is not two-stage, 0.2499999999 is.
    // "nonsense" is read as 0 and so falls below the limit, as does -1.
    const Case cases[] = {{"0.25", false}, {"0.5", false}, {"1", false},       {"0.2499999999", true},
                          {"0.1", true},   {"0", true},    {"nonsense", true}, {"-1", true}};
    for (const Case& c : cases) EXPECT_EQ(is_two_stage(scan({"-res", c.res})), c.two_stage) << c.res;
    Options just_below = defaults();
    // nextafter gives the largest double below 0.25, which shows that the comparison has no
    // tolerance.
    just_below.resolution = std::nextafter(0.25, 0.0);
    EXPECT_TRUE(is_two_stage(just_below));
}

// -stages chooses the mode whatever the resolution; auto leaves it to the resolution.
TEST(Options, StagesChooseTheMode) {
    struct Case {
        std::vector<const char*> args;
        bool two_stage;
    };
    // The first two cases go against what their resolution would choose by itself. The last one
    // leaves the resolution at its default of 0.5, hence a single stage.
    const std::vector<Case> cases{{{"-res", "0.05", "-stages", "1"}, false},
                                  {{"-res", "0.5", "-stages", "2"}, true},
                                  {{"-res", "0.05", "-stages", "auto"}, true},
                                  {{"-stages", "auto"}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(is_two_stage(scan(c.args)), c.two_stage) << c.args[1] << " " << c.args.back();
}

TEST(Options, NanResolutionIsNeitherMode) {
    Options o = scan({"-res", "nan"});
    // NaN is unequal to itself, so the field has to be tested with isnan; an equality check could
    // not succeed.
    EXPECT_TRUE(std::isnan(o.resolution));
}

TEST(Options, SeedParsing) {
    struct Case {
        const char* text;
        bool valid;
        std::uint32_t value;
    };
    // 4294967295 is the largest 32-bit unsigned value and the next number up is refused, not
    // wrapped to 0. Leading zeros are read as decimal, so "007" is 7; signs, blanks, hexadecimal
    // and exponents are refused, as is an empty text.
    const Case cases[] = {
        {"0", true, 0},     {"42", true, 42},         {"4294967295", true, 4294967295u},
        {"007", true, 7},   {"4294967296", false, 0}, {"99999999999999999999", false, 0},
        {"", false, 0},     {"-1", false, 0},         {"+1", false, 0},
        {" 1", false, 0},   {"1 ", false, 0},         {"12a", false, 0},
        {"0x10", false, 0}, {"1e3", false, 0},
    };
    for (const Case& c : cases) {
        // 123 is the result of no valid case, so finding it afterwards shows that a refused text
        // leaves the caller's variable untouched.
        std::uint32_t value = 123;
        EXPECT_EQ(parse_seed(c.text, value), c.valid) << c.text;
        EXPECT_EQ(value, c.valid ? c.value : 123u) << c.text;
    }
}

// The refusals are in the table of bad_input_test; here only what check_options lets through.
TEST(Options, CheckAcceptsWorkableOptions) {
    const std::vector<std::vector<const char*>> cases = {
        {"-i", "m"},
        {"-i", "m", "-res", "0.25"},
        {"-i", "m", "-res", "0.1", "-i2", "low"},
        {"-i", "m", "-seed", "4294967295"},
        {"-i", "m", "-sed", "5"},
    };
    for (const std::vector<const char*>& args : cases) {
        Options options = scan(args);
        // Run in a child process so that an exit inside check_options would end the child and not
        // the test program. Acceptance means that nothing is printed and the status is 0, even
        // with the unknown -sed.
        child_outcome child = run_in_child([&] { check_options(options); });
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.out, "") << args.back();
        EXPECT_EQ(child.exit_status, 0) << args.back();
    }
}

TEST(Usage, ListsEveryOptionWithItsDefault) {
    std::ostringstream text;
    print_usage(text);
    std::map<std::string, std::string> listed;  // option -> default column
    std::istringstream lines(text.str());
    std::string line;
    while (std::getline(lines, line)) {
        // Option lines begin with two blanks and a dash. Those with a long form, such as "-h,
        // --help", have no value or default column; they are skipped here and checked by their
        // full text at the end.
        if (line.rfind("  -", 0) != 0 || line.find(", --") != std::string::npos) continue;
        std::istringstream fields(line);
        std::string option, value, default_value;
        // The fields are split at white space, so this reads the first three words of the line; a
        // default has to be a single word to be read whole.
        fields >> option >> value >> default_value;
        listed[option] = default_value;
    }
    Options o = defaults();
    // Apart from the "random" of -seed, which has no default number, the expected texts are taken
    // from the Options fields, so a default changed in the code but not in the usage text fails.
    const std::map<std::string, std::string> expected = {
        {"-i", o.input},
        {"-i2", o.low_input},
        {"-o", o.output},
        {"-o2", o.output2},
        {"-o3", o.output3},
        {"-l", std::to_string(o.length)},
        {"-t", shown(o.temperature)},
        {"-rho", shown(o.rho)},
        {"-theta1", shown(o.theta1)},
        {"-delta0", shown(o.delta0)},
        {"-mu1", shown(o.mu1)},
        {"-beta", shown(o.beta)},
        {"-tau", shown(o.tau)},
        {"-phi", shown(o.phi)},
        {"-d0", std::to_string(o.d0)},
        {"-mu2", shown(o.mu2)},
        {"-cost", std::to_string(o.cost)},
        {"-d1", shown(o.move_bond_limit)},
        {"-res", shown(o.resolution)},
        {"-e", shown(o.expansion_index)},
        {"-t2", shown(o.fine_temperature)},
        {"-exclude", shown(o.exclude)},
        {"-refine", o.refine},
        {"-rwindow", std::to_string(o.refine_window)},
        {"-rsweeps", std::to_string(o.refine_sweeps)},
        {"-rt", shown(o.refine_t0)},
        {"-finish", o.finish},
        {"-embed", o.embed},
        {"-seed", "random"},
        {"-runs", o.runs},
        {"-threads", o.threads},
        {"-pdb", o.pdb_output},
        {"-cif", o.cif_output},
        {"-report", o.report_output},
        {"-png", o.png_output},
        {"-table", o.table_output},
        {"-ensemble", o.ensemble_file},
        {"-holdout", shown(o.holdout)},
        {"-contacts", o.contacts},
        {"-chrom", o.chrom},
        {"-balance", o.balance},
        {"-weight", o.weight},
        {"-alpha", o.alpha},
        {"-complete", o.complete},
        {"-stages", o.stages},
        {"-verbose", std::to_string(o.verbose)},
        {"-targets", o.targets},
    };
    // Comparing whole maps catches both an option missing from the usage text and one listed there
    // but not here.
    EXPECT_EQ(listed, expected);
    EXPECT_NE(text.str().find("  -h, --help                    print this text and exit\n"),
              std::string::npos);
    EXPECT_NE(text.str().find("  -v, --version                 print the version and exit\n"),
              std::string::npos);
}

// The README's option table shows the same defaults as the usage text.
TEST(Usage, ReadmeTableAgreesWithTheOptionTable) {
    // The path is built from the source directory, so the test does not depend on the folder it is
    // run from.
    std::ifstream readme(std::string(CHROMLAT_SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(readme.is_open());
    // Matches a table row that starts with an option name in backquotes and captures the name and
    // the second column: "| `-t` | 10 |" gives "-t" and "10". Headings and other text do not match
    // and are passed over.
    const std::regex row(R"(^\| `(-[A-Za-z0-9]+)` \| ([^|]*) \|)");
    std::map<std::string, std::string> documented;
    std::string line;
    while (std::getline(readme, line)) {
        std::smatch match;
        if (std::regex_search(line, match, row)) documented[match[1]] = match[2];
    }
    std::map<std::string, std::string> table;
    for (const Option_row& option : option_table()) table[option.name] = option.default_value;
    // Equality in both directions: an option without a README row fails, and so does a row for an
    // option the table does not have.
    EXPECT_EQ(documented, table);
}

// The options under their groups, input first and those kept only for compatibility last; every
// option of the table has its group.
TEST(Usage, OptionsGroupedCompatibilityLast) {
    std::ostringstream text;
    print_usage(text);
    const std::string usage = text.str();
    std::vector<std::size_t> at;
    // The newlines around a title make it match as a line of its own, not as a word inside a
    // description.
    for (const char* title : {"\nInput:\n", "\nModel:\n", "\nOutput:\n", "\nRun:\n",
                              "\nKept for compatibility (no effect on the result):\n"})
        at.push_back(usage.find(title));
    for (std::size_t k = 0; k < at.size(); ++k) {
        // Has to come before the order check: npos is the largest size_t, so a missing title would
        // otherwise count as standing after the one before it.
        ASSERT_NE(at[k], std::string::npos) << k;
        if (k > 0) {
            EXPECT_LT(at[k - 1], at[k]);
        }
    }
    EXPECT_EQ(usage.find("\nOther:\n"), std::string::npos) << "an option without a group";
    // at[1] is where the Model group begins, so -contacts must be listed before it, among the
    // input options. at.back() is the start of the compatibility group, to which -rho and -o2
    // belong.
    EXPECT_LT(usage.find("\n  -contacts "), at[1]);
    EXPECT_GT(usage.find("\n  -rho "), at.back());
    EXPECT_GT(usage.find("\n  -o2 "), at.back());
}

TEST(Usage, LinesEndWithNewline) {
    std::ostringstream text;
    print_usage(text);
    // Stops the test on an empty text, for which back() on the next line would be undefined.
    ASSERT_FALSE(text.str().empty());
    EXPECT_EQ(text.str().back(), '\n');
    // A prefix test: the text must open with the form that takes contacts, followed by the one
    // that takes a distance matrix.
    EXPECT_EQ(text.str().rfind("Usage: chromlat -contacts contacts.mcool::/resolutions/N [-chrom NAME] -o "
                               "model.txt [option value]...\n       chromlat -i distances.txt ",
                               0),
              0u);
}
