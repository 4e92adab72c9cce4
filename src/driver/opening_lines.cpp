/*
 * Writes a run's opening lines and its warnings to the stream the caller passes, flushing each
 * line with std::endl. The two-stage opening without a size text forwards to the one that takes
 * it, giving 500 kb as the size. The free-bead warning gets its text from free_bead_warning and
 * prints it through print_warning_line. An empty text or a count of zero or less prints nothing,
 * so callers need no test of their own.
 */
#include "chromlat/driver/opening_lines.h"

#include "chromlat/engine/cooling.h"
#include "chromlat/messages/fatal.h"

void print_single_stage_opening(std::ostream& out, double resolution, int bead_count) {
    out << "Target resolution: " << resolution << " Mb. A structure with " << bead_count
        << " beads will be generated." << std::endl;
    out << "Reading Hi-C data and generating the delta matrix." << std::endl;
    // The resolution arrives in Mb and is shown here in kb, so 0.5 prints as 500 kb.
    out << "Generating " << resolution * 1000.0 << " kb structure" << std::endl;
}

void print_two_stage_opening(std::ostream& out, double resolution, const std::string& coarse_size,
                             int bead_count, int fine_bead_count) {
    out << "Target resolution: " << resolution << " Mb. A structure at " << coarse_size << " resolution with "
        << bead_count << " beads will be generated first and then extended to " << fine_bead_count
        << " beads." << std::endl;
    out << "Reading Hi-C data and generating the delta matrix." << std::endl;
    out << "Generating " << coarse_size << " structure." << std::endl;
}

void print_two_stage_opening(std::ostream& out, double resolution, int bead_count, int fine_bead_count) {
    print_two_stage_opening(out, resolution, "500 kb", bead_count, fine_bead_count);
}

void print_unknown_option_warnings(std::ostream& out, const std::vector<std::string>& unknown) {
    for (const std::string& name : unknown)
        out << "Warning: unknown option " << name << " ignored" << std::endl;
}

void print_unrestrained_warning(std::ostream& out, const std::string& path, long left_out) {
    if (left_out <= 0) return;
    // A count of 1 takes the singular noun; 3 gives "3 off-diagonal targets".
    out << "Warning: " << file_message(path, "has ") << left_out
        << (left_out == 1 ? " off-diagonal target" : " off-diagonal targets")
        << " of zero or less, left out of the cost as unrestrained pairs." << std::endl;
}

void print_free_bead_warning(std::ostream& out, const Target_block& coarse, int bead_count, int cost_mode) {
    print_warning_line(out, free_bead_warning(coarse, bead_count, cost_mode));
}

void print_warning_line(std::ostream& out, const std::string& warning) {
    if (!warning.empty()) out << warning << std::endl;
}
