/*
 * Reports how well the model predicts the pairs kept out of the fit, as a table and as one console
 * sentence. The table joins pairs and scores.model_distances by index, so both must be in the same
 * order, with a distance for each pair.
 */
#include "chromlat/output/held_out_table.h"

#include <cmath>
#include <iomanip>
#include <sstream>

#include "chromlat/output/coordinate_fields.h"

namespace {

std::string score_text(double score) {
    if (std::isnan(score)) return "undefined";
    std::ostringstream text;
    text << std::fixed << std::setprecision(3) << score;
    return text.str();
}

// Ties do not count as beaten, and a NaN on either side makes its comparison false, so an
// undefined model score beats neither. Scores of 0.62 against 0.55 and 0.70 beat the genomic
// distance only. The unrounded scores are compared, so two that print alike can still differ.
std::string verdict(const Held_out_scores& scores) {
    const bool genomic = scores.spearman > scores.genomic_distance;
    const bool smoothed = scores.spearman > scores.smoothed_map;
    if (genomic && smoothed) return "the model beats both";
    if (genomic) return "the model beats the genomic distance, not the smoothed map";
    if (smoothed) return "the model beats the smoothed map, not the genomic distance";
    return "the model beats neither";
}

}  // namespace

void write_held_out_table(std::ostream& out, const std::vector<Held_out_pair>& pairs,
                          const Held_out_scores& scores) {
    out << "bin1\tbin2\tbalanced_contact\tmodel_distance\tgenomic_distance\tsmoothed_map\n";
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const Held_out_pair& pair = pairs[k];
        out << pair.i << '\t' << pair.j << '\t' << round_trip_text(pair.contact) << '\t'
            << round_trip_text(scores.model_distances[k]) << '\t' << pair.j - pair.i << '\t'
            << round_trip_text(pair.smoothed) << '\n';
    }
}

// share is a fraction: 0.1 prints as 10%.
std::string held_out_line(const Held_out_scores& scores, double share) {
    std::ostringstream line;
    line << "Held out: " << scores.pairs << " measured pairs (" << share * 100.0
         << "%) left out of the fit; -Spearman with their contacts: model distance "
         << score_text(scores.spearman) << ", genomic distance " << score_text(scores.genomic_distance)
         << "; Spearman of the smoothed map " << score_text(scores.smoothed_map) << ": " << verdict(scores)
         << '.';
    return line.str();
}
