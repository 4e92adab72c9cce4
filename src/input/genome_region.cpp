/*
 * Turns the text of a -chrom value into a chromosome name with an optional base-pair range, and
 * turns such a region back into text. Parsing splits at the colon and the dash, then reads each
 * position in integer arithmetic, so no rounding occurs. Malformed or oversized values end the
 * process, so callers get no error value to check. An open end stays unresolved until the
 * chromosome length is supplied.
 */
#include "chromlat/input/genome_region.h"

#include <iostream>

#include "chromlat/messages/fatal.h"
#include "chromlat/messages/printable_names.h"

namespace {

struct Position_unit {
    const char* suffix;
    std::int64_t base_pairs;
};

// The suffixes cooler and samtools users write; "b" and "bp" may follow the letter.
constexpr Position_unit position_units[] = {{"k", 1000}, {"m", 1000000}, {"g", 1000000000}};

[[noreturn]] void fail_region(const std::string& text) {
    std::cout << "The -chrom value " << shown_name(text)
              << " is neither NAME, NAME:START nor NAME:START-END with START < END in base pairs "
                 "(k, M and G suffixes allowed)"
              << std::endl;
    fatal_exit(1);
}

[[noreturn]] void fail_too_large(const std::string& whole) {
    fail("The -chrom value " + shown_name(whole) + " holds a position too large: base pairs go up to " +
         std::to_string(INT64_MAX));
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The base pairs of a unit suffix ("k", "Mb", "gbp"), 0 when text is none; 1 for no suffix.
std::int64_t unit_of(const std::string& text) {
    if (text.empty()) return 1;
    for (const Position_unit& unit : position_units) {
        // A unit letter must come first, so "100kb" is accepted while "100bp" matches no unit and
        // is refused.
        if (lower(text[0]) != unit.suffix[0]) continue;
        const std::string rest = text.substr(1);
        if (rest.empty() || rest == "b" || rest == "B" || rest == "bp" || rest == "Bp" || rest == "BP")
            return unit.base_pairs;
    }
    return 0;
}

// Digits with optional thousands commas and a decimal part, then an optional unit; the result
// must be a whole number of base pairs.
std::int64_t parse_position(const std::string& text, const std::string& whole) {
    std::int64_t value = 0;
    std::string fraction;
    bool digits = false, point = false;
    std::size_t at = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        // Commas are skipped without checking their grouping, so "1,00" reads as 100. After the
        // decimal point a comma ends the number and the value is refused as a bad unit.
        if (c == ',' && !point) continue;
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        digits = true;
        if (point) {
            fraction += c;
            continue;
        }
        // Tested before multiplying, because signed overflow is undefined behaviour; passing it
        // guarantees that value * 10 plus the digit fits.
        if (value > (INT64_MAX - (c - '0')) / 10) fail_too_large(whole);
        value = value * 10 + (c - '0');
    }
    const std::int64_t unit = unit_of(text.substr(at));
    // Catches text with no digit at all, such as an empty start, "." or "k".
    if (!digits || unit == 0) fail_region(whole);
    if (value > INT64_MAX / unit) fail_too_large(whole);
    std::int64_t scaled = value * unit;
    // place is the worth of the current decimal digit. For "1.5k", scaled starts at 1000, place
    // drops from 1000 to 100, and 5 * 100 gives 1500.
    std::int64_t place = unit;
    for (const char c : fraction) {
        // Once place is down to 1, a further digit would be a fraction of a base pair, so only
        // zeros pass: "1.2340k" is 1234 and "1.2345k" is refused.
        if (place % 10 != 0) {
            if (c != '0') fail_region(whole);
            continue;
        }
        place /= 10;
        if (scaled > INT64_MAX - (c - '0') * place) fail_too_large(whole);
        scaled += (c - '0') * place;
    }
    return scaled;
}

}  // namespace

Genome_region parse_region(const std::string& text) {
    // The last colon separates the range, so a name may itself contain colons when a range follows
    // it.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) return Genome_region{text, false, 0, 0};
    if (colon == 0) fail_region(text);
    // Searching from the colon onwards keeps hyphens in the name out of the range.
    const std::size_t dash = text.find('-', colon);
    const std::string chrom = text.substr(0, colon);
    if (dash == std::string::npos || dash + 1 == text.size()) {
        const std::string start =
            text.substr(colon + 1, dash == std::string::npos ? std::string::npos : dash - colon - 1);
        // "chr1:5M" and "chr1:5M-" both land here; INT64_MAX only fills the end, as region_end
        // ignores it when open_end is set.
        return Genome_region{chrom, true, parse_position(start, text), INT64_MAX, true};
    }
    Genome_region region{chrom, true, parse_position(text.substr(colon + 1, dash - colon - 1), text),
                         parse_position(text.substr(dash + 1), text)};
    if (region.start >= region.end) fail_region(text);
    return region;
}

// A given end is returned as it stands, even beyond chrom_length.
std::int64_t region_end(const Genome_region& region, std::int64_t chrom_length) {
    return region.open_end ? chrom_length : region.end;
}

std::string region_text(const Genome_region& region, std::int64_t chrom_length) {
    return shown_name(region.chrom) + ":" + std::to_string(region.start) + "-" +
           std::to_string(region_end(region, chrom_length));
}
