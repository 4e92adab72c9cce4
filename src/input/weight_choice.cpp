/*
 * Turns the -weight text into a choice, then settles it against the names a file holds. A missing
 * name is tolerated or fatal depending on whether the choice counts as given.
 */
#include "chromlat/input/weight_choice.h"

#include <algorithm>

#include "chromlat/messages/fatal.h"
#include "chromlat/messages/printable_names.h"

Weight_choice parse_weight_choice(const std::string& text) {
    // Spelling out the default name equals leaving it out: given stays false, so a file without it
    // passes.
    if (text.empty() || text == default_weight_name) return Weight_choice{};
    return Weight_choice{text, true};
}

bool uses_raw_counts(const Weight_choice& choice) { return choice.name == raw_counts_weight_name; }

std::string select_weights(const Weight_choice& choice, const std::vector<std::string>& available,
                           const std::string& path, const std::string& kind) {
    if (uses_raw_counts(choice)) return "";
    if (std::find(available.begin(), available.end(), choice.name) != available.end()) return choice.name;
    if (!choice.given) return "";
    const std::string held =
        available.empty() ? "it has no " + kind : "the " + kind + "s it has: " + joined_names(available);
    fail_with_file(path, "has no " + kind + " " + shown_name(choice.name) + "; " + held);
}
