#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A -seed value, parsed once as it is scanned.
struct Seed_option {
    std::optional<std::uint32_t> value;  // the seed, when the last -seed was a number
    std::optional<std::string> refused;  // the last -seed's text when it was not one
    friend bool operator==(const Seed_option&, const Seed_option&) = default;
};

// The run configuration as the command line leaves it. Values are converted the way the
// scan has always converted them (atof, atoi, raw text), so nothing here is validated;
// check_options decides what is refused. The defaults, the scan and the usage text all
// come from the option table (driver/option_table.h).
struct Options {
    std::string input;        // -i: target matrix; the high-resolution one in two-stage mode
    std::string low_input;    // -i2: the 500 kb matrix of the two-stage mode
    std::string output;       // -o: coordinate file of either mode
    std::string output2;      // -o2: stored only
    std::string output3;      // -o3: stored only
    int length;               // -l: replaced by the coarse row count, so it changes nothing
    double temperature;       // -t: starting temperature of the cooling
    double rho;               // -rho
    double theta1;            // -theta1
    double delta0;            // -delta0
    double mu1;               // -mu1
    double beta;              // -beta
    double tau;               // -tau
    double phi;               // -phi
    int d0;                   // -d0
    double mu2;               // -mu2
    int cost;                 // -cost: cost mode of the cooling; 1 adds a cost line per level
    double move_bond_limit;   // -d1, lattice units
    double resolution;        // -res, Mb; with a cooler, its bin size once settle_contact_scale has run
    double expansion_index;   // -e
    double fine_temperature;  // -t2: fixed temperature of the fine-tuning
    double exclude;           // -exclude: excluded-volume radius in lattice units; 0 is off
    std::string refine;       // -refine: "1" refines the fine chain instead of fine-tuning it; "auto"
    int refine_window;        // -rwindow: beads on either side in the refinement's cost
    int refine_sweeps;        // -rsweeps: refinement moves per bead per temperature level
    double refine_t0;         // -rt: starting temperature of the refinement
    std::string finish;   // -finish: "1" fits the final chain off the lattice; "auto" (on for -contacts), "0"
    std::string embed;    // -embed: "1" starts the coarse chain embedded; "auto" (on for -contacts), "0"
    Seed_option seed;     // -seed
    std::string runs;     // -runs: structures of the ensemble, as given; checked by check_ensemble_size
    std::string threads;  // -threads: threads of the ensemble, as given; 0 asks for every core
    std::string pdb_output;     // -pdb: PDB file of the final chain; "none" writes none
    std::string cif_output;     // -cif: mmCIF file of the final chain
    std::string report_output;  // -report: JSON run report
    std::string png_output;     // -png: picture of the final chain and its distances
    std::string table_output;   // -table: one row per bead of the final chain, with its bin
    std::string ensemble_file;  // -ensemble: every run's final chain superposed in one file
    double holdout;             // -holdout: share of measured pairs left out of the fit and scored; 0 off
    std::string contacts;       // -contacts: contact counts instead of -i target distances
    std::string chrom;          // -chrom: chromosome or region of a cooler file
    std::string complete;       // -complete: "auto" (on for -contacts, off for -i), "1" or "0"
    std::string targets;        // -targets: file for the target matrix used
    std::string alpha;          // -alpha: contacts fall off as distance^-alpha; "auto" chooses it
    std::string balance;        // -balance: "1" full, "limited" (weights held near their median), "0" raw
    std::string weight;         // -weight: the file's weights to balance by (a cooler's column); NONE: raw
    std::string stages;         // -stages: "auto" (by the resolution), "1" or "2"
    int verbose;                // -verbose: 1 prints a line per expanded segment with fallback beads
    // The bins of the chain a cooler selection holds, once settle_contact_scale has read them; 0
    // where the count is not known before the run (-i, text contacts).
    std::size_t chain_bins = 0;
    bool contact_scale_settled = false;  // with -contacts: the file's bin size and bins are known
    bool help = false;                   // -h or --help anywhere on the command line
    bool version = false;                // -v or --version anywhere on the command line
    // Arguments that look like option names (a dash and a letter) but are none, in order,
    // leaving out those that are the value of the option before them.
    std::vector<std::string> unknown;
    // Integer options whose last value is a number beyond an int (name, value as given): the
    // converted field holds no meaning for them.
    std::vector<std::pair<std::string, std::string>> out_of_range;
    // Every option name given with a value, in order, repeats included.
    std::vector<std::string> given;
    // Warnings of the scan: an option that stands last without its value, arguments skipped.
    std::vector<std::string> scan_warnings;

    // Every field at its default from the option table.
    Options();
    friend bool operator==(const Options&, const Options&) = default;
};

// Every field to its default from the option table; help, version and unknown cleared.
void set_default_options(Options& options);

// Scans positions 1 to argc - 2: an argument equal to an option name takes the next
// argument as its value, and the scan always moves on by one, so a value is examined as an
// option name too and a lone last option is ignored.
Options scan_options(int argc, const char* const* argv);

// Whether the text is an unsigned 32-bit decimal number; stores it in value when it is.
bool parse_seed(const std::string& text, std::uint32_t& value);

// Single stage from this resolution (Mb) on, two stages below it.
inline constexpr double two_stage_below_mb = 0.25;
// Below that resolution, a chain of bins whose count is known before the run (a cooler's) takes
// two stages only from this many bins on: shorter ones model better in one, and in time that stays
// within a minute (bench/stage_rule.py: at 1,200 bins one stage scores 0.930 / 0.894 against the
// truth, global / local, two stages 0.873 / 0.865; at 2,400 0.956 / 0.898 against 0.944 / 0.911 in
// 49 s against 16 s; at 3,200 two stages win, 0.931 / 0.911 against 0.883 / 0.868, in a fifth of
// the time).
inline constexpr std::size_t two_stage_from_bins = 2500;

// -stages 1 or 2 chooses the mode; without it the resolution selects the two-stage mode
// below 0.25 Mb, 0.25 itself being single-stage, for chains of two_stage_from_bins or more bins
// where their count is known.
bool is_two_stage(const Options& options);

// Whether the option of this name was given with a value on the command line.
bool option_named(const Options& options, const char* name);

// The genomic size of a coarse bead in two stages, as the transcript writes it: "500 kb" with
// -i (the -i2 matrix), ten bins with -contacts ("100 kb" at 10 kb bins).
std::string coarse_bead_size(const Options& options);

// Whether an option was given, that is, holds another value than its default.
bool option_given(const Options& options, const std::string Options::*field, const char* name);

// -holdout above 0: a share of the measured pairs is left out of the fit and scored after it.
bool holds_out(const Options& options);

// Whether the run's targets come from -contacts.
bool uses_contacts(const Options& options);

// Whether the targets are completed: -complete 1, or -complete auto with -contacts.
bool completes_targets(const Options& options);

// Whether the two-stage fine chain is refined: -refine 1 or segments, or -refine auto with -contacts.
bool refines(const Options& options);
// Whether that refinement moves segments of the chain at once: -refine segments, or auto with -contacts.
bool refines_in_segments(const Options& options);

// Whether the final chain gets the continuous finish: -finish 1, or -finish auto with -contacts.
bool finishes(const Options& options);

// Whether the coarse chain starts from the embedding of its targets: -embed 1, or -embed auto
// with -contacts.
bool embeds_start(const Options& options);

// -alpha auto: the exponent is chosen from the contacts.
bool chooses_exponent(const Options& options);

// -alpha by-zeros (the default) in one stage: the exponent follows the share of pairs without
// contacts (conversion.h); in two stages it is that of by-stages.
bool exponent_by_sparsity(const Options& options);

// -alpha by-stages, or by-zeros in two stages: the number of stages sets the exponent.
bool exponent_by_stages(const Options& options);

// The -alpha number (as atof reads it), or with -alpha by-stages or by-zeros the default exponent
// of the stages; meaningful unless chooses_exponent or exponent_by_sparsity.
double given_exponent(const Options& options);
