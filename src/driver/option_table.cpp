/*
 * Holds the table that ties each option name to the Options field it sets, its default, and its
 * usage text. The scan in options.cpp looks names up with find_option and stores the following
 * argument through the row's field pointer, while set_default_options walks option_table to fill
 * the same fields from the defaults. Adding a row is therefore enough for an option to be parsed,
 * defaulted and no longer reported as unknown. Limits on its value are separate and belong to the
 * option checks.
 */
#include "chromlat/driver/option_table.h"

#include <cstring>

namespace {

// Shared by the rows whose value is parsed and kept but does not change the structure, so that the
// usage text says the same of each.
const char* const stored_only = "stored parameter; no effect on the result";

// The rows stand in the order of the usage text, and names must be unique because find_option
// stops at the first match. A default is more than a display text: option_given treats a field
// equal to it as not given, so changing "none" for -contacts would change what switches contact
// input on. The kind is only for display, and the field's type picks the conversion: -seed shows
// as integer but is parsed as a Seed_option. Help texts repeat limits such as 0.25 Mb by hand, so
// they must be edited together with the constants and checks they describe.
const Option_row rows[] = {
    {"-i", &Options::input, Option_kind::path, "none",
     "target distance matrix instead of -contacts; the high-resolution one in two-stage mode"},
    {"-i2", &Options::low_input, Option_kind::path, "int2",
     "low-resolution (500 kb) target distance matrix; required in two-stage mode"},
    {"-o", &Options::output, Option_kind::path, "none1", "output coordinate file of either mode"},
    {"-o2", &Options::output2, Option_kind::path, "none2", "accepted and stored; not used"},
    {"-o3", &Options::output3, Option_kind::path, "none3", "accepted and stored; not used"},
    {"-l", &Options::length, Option_kind::integer, "0",
     "accepted; the bead count always comes from the matrix"},
    {"-t", &Options::temperature, Option_kind::real, "10", "starting temperature of the cooling schedule"},
    {"-rho", &Options::rho, Option_kind::real, "1", stored_only},
    {"-theta1", &Options::theta1, Option_kind::real, "0.7", stored_only},
    {"-delta0", &Options::delta0, Option_kind::real, "8", stored_only},
    {"-mu1", &Options::mu1, Option_kind::real, "20", stored_only},
    {"-beta", &Options::beta, Option_kind::real, "1", stored_only},
    {"-tau", &Options::tau, Option_kind::real, "1", stored_only},
    {"-phi", &Options::phi, Option_kind::real, "0.1", stored_only},
    {"-d0", &Options::d0, Option_kind::integer, "5", stored_only},
    {"-mu2", &Options::mu2, Option_kind::real, "2", stored_only},
    {"-cost", &Options::cost, Option_kind::integer, "0",
     "cost mode of the cooling; 1 uses the all-pairs cost and prints it per level"},
    {"-d1", &Options::move_bond_limit, Option_kind::real, "8",
     "largest distance between a moved bead and its chain neighbours"},
    {"-res", &Options::resolution, Option_kind::real, "0.5",
     "target resolution in Mb, the bin size of text contacts (a cooler's is read); below 0.25: two stages"},
    {"-e", &Options::expansion_index, Option_kind::real, "0.18",
     "expansion index: anchors of the two-stage mode are scaled by 10 x this"},
    {"-t2", &Options::fine_temperature, Option_kind::real, "0.1",
     "fixed temperature of the two-stage fine-tuning"},
    {"-exclude", &Options::exclude, Option_kind::real, "0",
     "excluded volume: no two beads closer than this (0 to 2 lattice units); 0 is off"},
    {"-refine", &Options::refine, Option_kind::text, "auto",
     "1: refine the high-resolution chain by a windowed cooling instead of the fine-tuning; segments: the "
     "same cooling moving segments of the chain at once on the -threads; auto: segments with -contacts"},
    {"-rwindow", &Options::refine_window, Option_kind::integer, "10",
     "refinement: beads on either side whose targets enter a bead's cost"},
    {"-rsweeps", &Options::refine_sweeps, Option_kind::integer, "20",
     "refinement: moves per bead at each temperature level"},
    {"-rt", &Options::refine_t0, Option_kind::real, "1", "refinement: starting temperature"},
    {"-finish", &Options::finish, Option_kind::text, "auto",
     "1: fit the final chain off the lattice to its targets (coordinates with decimals); auto: 1 with "
     "-contacts"},
    {"-embed", &Options::embed, Option_kind::text, "auto",
     "1: start the coarse chain from the embedding of its completed targets, cooled briefly; 0: from a "
     "random walk; auto: 1 with -contacts from 2,000 coarse beads on"},
    {"-seed", &Options::seed, Option_kind::integer, "random",
     "seed of the run's random generator (0 to 4294967295)"},
    {"-runs", &Options::runs, Option_kind::integer, "1",
     "structures annealed, run k from seed + k - 1; above 1, out.txt gives out.k.txt"},
    {"-threads", &Options::threads, Option_kind::integer, "1",
     "threads the runs and the completion's searches share out; 0 for every core"},
    {"-pdb", &Options::pdb_output, Option_kind::path, "none",
     "PDB file of the final chain, bonds included; none writes none"},
    {"-cif", &Options::cif_output, Option_kind::path, "none",
     "mmCIF file of the final chain, bonds included; for chains too large for PDB"},
    {"-report", &Options::report_output, Option_kind::path, "none",
     "JSON report of the run: inputs, seed, steps, times, fit scores"},
    {"-png", &Options::png_output, Option_kind::path, "none",
     "PNG picture of the final chain and of its target and model distances"},
    {"-table", &Options::table_output, Option_kind::path, "none",
     "tab-separated table of the final chain: chrom, start, end, x, y, z, masked, fit error"},
    {"-ensemble", &Options::ensemble_file, Option_kind::path, "none",
     "with -runs K: every run's final chain superposed on the medoid in one mmCIF (or .pdb) file, the "
     "bead spread as B-factor, and the RMSD table FILE.rmsd.tsv"},
    {"-holdout", &Options::holdout, Option_kind::real, "0",
     "with -contacts: share F (0 < F < 0.5) of the measured pairs left out of the fit and scored after it; "
     "0 is off"},
    {"-contacts", &Options::contacts, Option_kind::path, "none",
     "contact counts instead of -i: file.hic, file.cool, file.mcool::/resolutions/N, BG2, 4DN pairs, a "
     "text matrix or pair list (also .gz, - or a pipe)"},
    {"-chrom", &Options::chrom, Option_kind::text, "none",
     "chromosome NAME or region NAME:START-END of a .hic, cooler, BG2 or pairs file (required when it "
     "holds several)"},
    {"-balance", &Options::balance, Option_kind::text, "limited",
     "1: the cooler's weights or iterative correction; limited: weights within 1.5 x their median; 0: raw"},
    {"-weight", &Options::weight, Option_kind::text, "weight",
     "the file's weights to balance by: a cooler's bins column or a .hic normalization (KR, VC, ...); "
     "NONE: raw counts"},
    {"-alpha", &Options::alpha, Option_kind::text, "by-zeros",
     "contacts fall off as d^-alpha: d = s x c^(-1/alpha); by-stages: 2, in two stages 3; by-zeros: the "
     "same, in one stage falling to 1 from 85 to 95% of pairs without contacts; auto: chosen by held-out "
     "prediction"},
    {"-complete", &Options::complete, Option_kind::text, "auto",
     "1: give every pair a target by shortest paths; auto: on with -contacts, off with -i"},
    {"-stages", &Options::stages, Option_kind::text, "auto",
     "1 or 2 stages; auto: two below 0.25 Mb (-res, or a cooler's bin size), for a cooler from 2500 bins"},
    {"-verbose", &Options::verbose, Option_kind::integer, "0",
     "1: a line per expanded segment with beads on the straight line (two stages from -contacts)"},
    {"-targets", &Options::targets, Option_kind::path, "none",
     "write the target matrix used (two stages: also FILE.coarse.txt), and FILE.beads.tsv"},
};

}  // namespace

// The returned texts are string literals, so the pointer stays valid for the whole program and the
// caller frees nothing.
const char* option_kind_name(Option_kind kind) {
    // There is no default case, which lets a compiler warn when a new Option_kind is added without
    // a name here.
    switch (kind) {
        case Option_kind::path:
            return "path";
        case Option_kind::text:
            return "text";
        case Option_kind::real:
            return "real";
        case Option_kind::integer:
            return "integer";
    }
    // Reached only by a value outside the enumerators, for instance one made by a cast; the empty
    // text keeps the result printable.
    return "";
}

// The span is a view of the static array, not a copy. It stays valid for the whole program, and
// its length follows the rows, so no count has to be kept in step when one is added.
std::span<const Option_row> option_table() { return rows; }

// A plain walk through the rows is enough for the few arguments of a command line. The pointer
// refers to the static table, so callers may keep it or the name inside it. Callers that pass a
// fixed name, as option_given does, use the result without a null test, so renaming a row means
// changing those names too.
const Option_row* find_option(const char* name) {
    for (const Option_row& row : rows) {
        // The whole name must match, case included: "-i" does not find "-i2", "-Res" is unknown,
        // and "-res=0.5" is not split into a name and a value. The name must not be null, since
        // strcmp reads it.
        if (std::strcmp(name, row.name) == 0) return &row;
    }
    // A null result is an ordinary answer during the scan, where it marks an argument as a value,
    // an unknown option or a stray word.
    return nullptr;
}
