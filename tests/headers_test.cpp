// Every header of the library together, in one translation unit: they must not clash.
#include <gtest/gtest.h>

#include <type_traits>

#include "driver/ensemble_run.h"
#include "driver/opening_lines.h"
#include "driver/option_table.h"
#include "driver/options.h"
#include "driver/output_check.h"
#include "driver/phase_clock.h"
#include "driver/run.h"
#include "driver/setup.h"
#include "driver/size_checks.h"
#include "driver/structure_outputs.h"
#include "driver/usage.h"
#include "driver/version.h"
#include "engine/candidate_moves.h"
#include "engine/cooling.h"
#include "engine/cost.h"
#include "engine/cost_kernels.h"
#include "engine/distance_bound.h"
#include "engine/fine_tuning.h"
#include "engine/placement_rules.h"
#include "engine/refinement.h"
#include "engine/target_checks.h"
#include "ensemble/ensemble_size.h"
#include "ensemble/ensemble_table.h"
#include "ensemble/run_paths.h"
#include "ensemble/run_pool.h"
#include "expansion/expand_list.h"
#include "expansion/expansion_geometry.h"
#include "input/calculate_t1.h"
#include "input/contact_matrix.h"
#include "input/contact_text_reader.h"
#include "input/cooler_reader.h"
#include "input/empty_row.h"
#include "input/line_reader.h"
#include "input/memory_fit.h"
#include "input/number_scan.h"
#include "input/read_contacts.h"
#include "input/read_correlation.h"
#include "input/read_correlation2.h"
#include "messages/fatal.h"
#include "model/distance_matrix.h"
#include "model/double_list.h"
#include "model/exclusion_grid.h"
#include "model/lattice.h"
#include "model/node.h"
#include "model/point.h"
#include "model/run_record.h"
#include "model/simulation.h"
#include "model/step_cost.h"
#include "model/target_block.h"
#include "output/cif_writer.h"
#include "output/coordinate_fields.h"
#include "output/distance_map.h"
#include "output/fine_chain_writer.h"
#include "output/output_file.h"
#include "output/pdb_writer.h"
#include "output/png_writer.h"
#include "output/principal_axes.h"
#include "output/report_writer.h"
#include "output/structure_identity.h"
#include "output/targets_writer.h"
#include "scoring/fit_scores.h"
#include "scoring/order_statistics.h"
#include "scoring/rank_correlation.h"
#include "targets/balancing.h"
#include "targets/coarse_targets.h"
#include "targets/completion.h"
#include "targets/contact_targets.h"
#include "targets/conversion.h"

// The assertions are settled by the compiler, so a changed type stops the build of this test
// program; SUCCEED merely gives the runner a passing result to show.
TEST(Headers, PinnedTypesHaveTheirShapes) {
    // is_same_v asks for the very type, so a wrapper class with the same interface, or rows of
    // float, would not do.
    static_assert(std::is_same_v<DistanceMatrix, std::vector<std::vector<double>>>);
    static_assert(std::is_same_v<CandidateList, std::vector<node>>);
    // decltype on a member gives its declared type without needing an object; a float or const
    // coordinate would fail here.
    static_assert(std::is_same_v<decltype(node::x), double>);
    // Links are plain pointers to node, and the head of the list below has the same type, so code
    // can walk from head through next with one variable; a smart pointer in either place would
    // break that.
    static_assert(std::is_same_v<decltype(node::next), node*>);
    static_assert(std::is_same_v<decltype(Double_list::head), node*>);
    // Signed, so it compares with int bead numbers without a sign conversion.
    static_assert(std::is_same_v<decltype(Double_list::count), int>);
    // A single virtual function, even an inherited one or a virtual destructor, would make a class
    // polymorphic and in practice add a hidden pointer to each object.
    static_assert(!std::is_polymorphic_v<Simulation> && !std::is_polymorphic_v<Double_list>);
    SUCCEED();
}
