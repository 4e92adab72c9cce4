/*
 * Settles the resolution of a contact run from the file's own bin size and translates the related
 * options into what the readers take. settle_contact_scale has to run before bin_size_bp is relied
 * on, because it may replace options.resolution.
 */
#include "chromlat/driver/contact_scale.h"

#include <cmath>
#include <sstream>
#include <string>

#include "chromlat/driver/option_checks.h"
#include "chromlat/input/cooler_reader.h"
#include "chromlat/input/read_contacts.h"
#include "chromlat/input/weight_choice.h"
#include "chromlat/messages/fatal.h"

namespace {

std::string kb_text(double base_pairs) {
    std::ostringstream text;
    text << base_pairs / 1000.0 << " kb";
    return text.str();
}

// Compares in base pairs with a tolerance of half a pair, which absorbs the rounding of a
// resolution held in Mb. For a file of 5000 bp bins, -res 0.005 passes, while -res 0.01 asks for
// 10000 and fails.
void check_given_resolution(const Options& options, std::int64_t file_bin_size) {
    const double asked = options.resolution * base_pairs_per_mb;
    if (std::abs(asked - static_cast<double>(file_bin_size)) < 0.5) return;
    std::ostringstream message;
    message << "has bins of " << kb_text(static_cast<double>(file_bin_size)) << ", but -res "
            << options.resolution << " asks for " << kb_text(asked)
            << "; leave -res out to use the file's bin size (-stages 1 or 2 chooses the stages)";
    fail_with_file(options.contacts, message.str());
}

// The stages of a cooler's chain follow its length too, so its bins are counted (the selection's
// bins only; the pixels are read once, later).
void count_chain_bins(Options& options) {
    // Skips the extra read of the file when -stages is explicit or the bins are too coarse for two
    // stages. It tests options.resolution, so the file's value must already be in place.
    if (options.stages != "auto" || options.resolution >= two_stage_below_mb ||
        !is_cooler_input(options.contacts))
        return;
    options.chain_bins =
        read_cooler_pixels(options.contacts, contact_region(options), {}, 1, contact_weights(options)).size;
}

}  // namespace

// A bin size of 0 from the file leaves the resolution as the options have it. Any other size
// replaces it, even after a matching -res.
void settle_contact_scale(Options& options) {
    if (!uses_contacts(options)) return;
    const std::int64_t file_bin_size = contact_bin_size(options.contacts);
    if (file_bin_size != 0) {
        if (option_named(options, "-res")) check_given_resolution(options, file_bin_size);
        options.resolution = static_cast<double>(file_bin_size) / base_pairs_per_mb;
        count_chain_bins(options);
    }
    options.contact_scale_settled = true;
    // The stages may have changed with the resolution, and -e matters in two only.
    const std::string problem = expansion_index_problem(options);
    if (!problem.empty()) fail(problem);
}

// Rounds because a product such as 0.005 times the scale may land just under a whole number, and
// truncation would then lose a base pair.
std::int64_t bin_size_bp(const Options& options) {
    return std::llround(options.resolution * base_pairs_per_mb);
}

// A -chrom that is absent or empty gives the default region and never reaches the parser.
Genome_region contact_region(const Options& options) {
    if (!option_given(options, &Options::chrom, "-chrom") || options.chrom.empty()) return Genome_region{};
    return parse_region(options.chrom);
}

Weight_choice contact_weights(const Options& options) { return parse_weight_choice(options.weight); }
