#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "chromlat/driver/options.h"
#include "chromlat/driver/run_inputs.h"
#include "chromlat/model/simulation.h"
#include "chromlat/output/report_writer.h"
#include "chromlat/output/run_record.h"
#include "chromlat/scoring/fit_scores.h"

// One structure from the inputs: the seed line, the coarse annealing and, in the two-stage
// mode, the expansion and the fine-tuning. Every line of progress goes to out.
// The simulation shares the inputs' matrices; a call may run on any thread. With a record, its
// stages and the phases cooling, expansion and fine_tuning are noted there.
Simulation anneal_structure(const Options& options, const Run_inputs& inputs, std::uint32_t seed,
                            std::ostream& out, Run_record* record = nullptr);

struct Structure_outcome {
    int status = 0;               // the exit status of the run: 1 when a file was not written
    Fit_scores final_fit;         // of the final chain; scored only when asked for or needed
    std::vector<Stage_fit> fits;  // of each stage's chain, whenever the final chain was scored
};

// Writes the structure to the -o file, then the -pdb, -cif, -png and -report files the plan asks for;
// every line of progress goes to out. The fit scores are computed once, when a file shows them
// or score_final asks for them. With a record, the scoring and writing phases
// are noted there and the report holds all of it.
Structure_outcome write_outputs(const Options& options, const Run_plan& plan, Simulation& simulation,
                                std::ostream& out, Run_record* record = nullptr, bool score_final = false);
