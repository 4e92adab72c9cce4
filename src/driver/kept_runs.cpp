/*
 * Writes files from a structure already annealed and kept in memory, without annealing it again.
 * write_kept_files turns the requested files into options, checks their paths, plans the files
 * anew and passes the stored simulation and fits, with a copy of the record, to
 * write_structure_outputs.
 */
#include "chromlat/driver/kept_runs.h"

#include <algorithm>
#include <sstream>

#include "chromlat/driver/phase_clock.h"
#include "chromlat/driver/structure_outputs.h"
#include "chromlat/messages/fatal.h"

std::string report_text(const Kept_structure& kept) {
    std::ostringstream text;
    write_report(text, kept.record, kept.fits);
    return text.str();
}

namespace {

// The run's options with only the files named left to write; -o is no structure file.
Options options_writing(const Kept_structure& kept, const std::vector<Named_path>& files) {
    Options options = kept.options;
    for (const Output_option& output : output_options())
        if (output.only_when_given) options.*output.field = "";
    for (const Named_path& file : files) {
        const auto& outputs = output_options();
        const auto named = std::find_if(outputs.begin(), outputs.end(), [&](const Output_option& output) {
            return output.only_when_given && file.option == output.option;
        });
        // fail must not return, because the line below dereferences named.
        if (named == outputs.end()) fail(file.option + " is no structure file to write");
        options.*named->field = file.path;
    }
    return options;
}

}  // namespace

bool write_kept_files(const Kept_structure& kept, const std::vector<Named_path>& files,
                      std::ostream& console) {
    const Options options = options_writing(kept, files);
    // Comes before any writing, and takes the input paths from the run's own options and plan.
    check_output_paths(files, input_paths_of(kept.options, kept.plan));
    Run_plan plan = kept.plan;
    // The stored plan describes the files of the original run, so its file list is replaced to
    // match the request.
    plan.files = planned_files(options);
    Run_record record = kept.record;
    Phase_clock clock;
    return write_structure_outputs(options, plan, *kept.simulation, kept.fits, &record, clock, console);
}
