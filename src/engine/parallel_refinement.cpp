#include "chromlat/engine/parallel_refinement.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cmath>
#include <latch>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

#include "chromlat/engine/candidate_moves.h"

namespace {

// SplitMix64's finaliser: nearby inputs give unrelated outputs.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::uint64_t rotate_left(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

// The stream of a round's own draws (offset and first parity) takes the segment number no segment has.
constexpr std::size_t round_stream = std::numeric_limits<std::size_t>::max();

// Segments per take of a thread from the phase's shared counter: fewer trips to it, and still
// hundreds of takes a phase on a long chain.
constexpr std::size_t segments_per_take = 2;

struct Round_cut {
    std::size_t offset;        // the first segment ends there (it is empty at 0)
    std::size_t first_parity;  // segments of this parity move first
};

Round_cut cut_round(std::uint64_t run_key, std::size_t level, std::size_t round, std::size_t length) {
    Segment_stream stream(segment_key(run_key, level, round, round_stream));
    const std::size_t offset = stream.below(length);
    return Round_cut{offset, static_cast<std::size_t>(stream.next() >> 63)};
}

// What every segment of a cooling reads.
struct Segment_work {
    Double_list* chain;
    const Target_block* targets;
    const Refinement_settings* settings;
    Exclusion_grid* exclusion;  // used only when active, and then on one thread
    double bond_limit;
    int beads;
    std::size_t length;  // beads per segment
    std::uint64_t run_key;
    std::vector<double> temperatures;
    std::size_t sweeps;  // per level
    std::size_t rounds;  // per level

    // Moves per bead in a round: segment_sweeps_per_round, the last round of a level what is left.
    std::size_t sweeps_in(std::size_t round) const {
        return std::min(segment_sweeps_per_round, sweeps - round * segment_sweeps_per_round);
    }
};

// The site a bead moves to, drawn among its free candidates, or false when there is none.
bool draw_site(const Segment_work& work, std::size_t bead, Segment_stream& stream, Point& site) {
    const Candidate_sites sites =
        candidate_sites(*work.chain, static_cast<int>(bead) + 1, work.beads, work.bond_limit);
    if (!work.exclusion->active()) {
        const int count = sites.count();
        if (count == 0) return false;
        site = sites.site(static_cast<int>(stream.below(static_cast<std::size_t>(count))));
        return true;
    }
    Point_list candidates;
    list_sites(sites, candidates);
    work.exclusion->drop_blocked(bead, candidates);
    if (candidates.empty()) return false;
    site = candidates[stream.below(candidates.size())];
    return true;
}

// One move of a bead; true when it was kept. A rise in cost is kept with probability
// exp(-delta / temperature); NaN is undone.
bool segment_step(const Segment_work& work, std::size_t bead, double temperature, Segment_stream& stream) {
    Point to;
    if (!draw_site(work, bead, stream, to)) return false;
    Double_list& chain = *work.chain;
    const Point from = chain.point(bead);
    const Paired_costs costs = windowed_move_costs(chain, *work.targets, bead, *work.settings, from, to);
    const double delta = costs.second - costs.first;
    if (!(delta <= 0.0) && !(stream.unit() < std::exp(-delta / temperature))) return false;
    chain.move_bead(bead, to.x, to.y, to.z);
    if (work.exclusion->active()) work.exclusion->move_bead(bead, site_of(to));
    return true;
}

// The segments of a round and the beads of each: segment m holds [m L + offset - L, m L + offset)
// within the chain.
struct Round_segments {
    Round_cut cut;
    std::size_t count;

    Round_segments(const Segment_work& work, std::size_t level, std::size_t round)
        : cut(cut_round(work.run_key, level, round, work.length)),
          count((static_cast<std::size_t>(work.beads) + 2 * work.length - cut.offset - 1) / work.length) {}
    // Segments of the parity that moves in phase (0 or 1).
    std::size_t parity(int phase) const { return cut.first_parity ^ static_cast<std::size_t>(phase); }
    std::size_t in_phase(int phase) const { return (count - std::min(count, parity(phase)) + 1) / 2; }
    std::size_t segment(int phase, std::size_t k) const { return 2 * k + parity(phase); }
};

// Moves the beads of segment m, each sweeps_in(round) times on average; the kept moves.
long long move_segment(const Segment_work& work, std::size_t level, std::size_t round,
                       const Round_segments& cut, std::size_t m) {
    const std::size_t end = std::min(static_cast<std::size_t>(work.beads), m * work.length + cut.cut.offset);
    const std::size_t first = m == 0 ? 0 : m * work.length + cut.cut.offset - work.length;
    if (end <= first) return 0;
    const std::size_t beads = end - first;
    Segment_stream stream(segment_key(work.run_key, level, round, m));
    const double temperature = work.temperatures[level];
    long long kept = 0;
    const std::size_t moves = beads * work.sweeps_in(round);
    for (std::size_t move = 0; move < moves; ++move)
        kept += segment_step(work, first + stream.below(beads), temperature, stream);
    return kept;
}

// Every level, round and phase in order on the calling thread alone.
long long cool_on_one_thread(const Segment_work& work) {
    long long kept = 0;
    for (std::size_t level = 0; level < work.temperatures.size(); ++level)
        for (std::size_t round = 0; round < work.rounds; ++round) {
            const Round_segments cut(work, level, round);
            for (int phase = 0; phase < 2; ++phase)
                for (std::size_t k = 0; k < cut.in_phase(phase); ++k)
                    kept += move_segment(work, level, round, cut, cut.segment(phase, k));
        }
    return kept;
}

// The threads of a cooling: every one walks the same levels, rounds and phases, takes the
// phase's segments from a shared counter, and waits for the others at the phase's end.
struct Shared_phases {
    std::atomic<std::size_t> next{0};
    std::atomic<long long> kept{0};
    std::atomic<bool> abandoned{false};
    std::latch start{1};
};

// Run once all threads reach a phase's end, before any goes on.
struct Phase_reset {
    std::atomic<std::size_t>* next;
    void operator()() noexcept { next->store(0); }
};
using Phase_barrier = std::barrier<Phase_reset>;

void take_phases(const Segment_work& work, Shared_phases& shared, Phase_barrier& phase_end) {
    shared.start.wait();
    if (shared.abandoned.load()) return;
    long long kept = 0;
    for (std::size_t level = 0; level < work.temperatures.size(); ++level)
        for (std::size_t round = 0; round < work.rounds; ++round) {
            const Round_segments cut(work, level, round);
            for (int phase = 0; phase < 2; ++phase) {
                const std::size_t segments = cut.in_phase(phase);
                for (std::size_t k = shared.next.fetch_add(segments_per_take); k < segments;
                     k = shared.next.fetch_add(segments_per_take))
                    for (std::size_t last = std::min(segments, k + segments_per_take); k < last; ++k)
                        kept += move_segment(work, level, round, cut, cut.segment(phase, k));
                phase_end.arrive_and_wait();
            }
        }
    shared.kept.fetch_add(kept);
}

// The cooling on workers threads, or on one when they cannot be started.
long long cool_on_threads(const Segment_work& work, int workers) {
    Shared_phases shared;
    Phase_barrier phase_end(workers, Phase_reset{&shared.next});
    {
        std::vector<std::jthread> pool;
        try {
            pool.reserve(static_cast<std::size_t>(workers - 1));
            for (int w = 1; w < workers; ++w)
                pool.emplace_back([&] { take_phases(work, shared, phase_end); });
        } catch (const std::system_error&) {
            shared.abandoned.store(true);
        }
        shared.start.count_down();
        if (!shared.abandoned.load()) take_phases(work, shared, phase_end);
    }
    if (shared.abandoned.load()) return cool_on_one_thread(work);
    return shared.kept.load();
}

}  // namespace

std::size_t segment_beads(int window) {
    return static_cast<std::size_t>(segment_windows) * static_cast<std::size_t>(std::max(window, 0) + 1);
}

Segment_stream::Segment_stream(std::uint64_t key) {
    for (std::uint64_t& word : state) {
        key += 0x9E3779B97F4A7C15ull;
        word = mix(key);
    }
}

std::uint64_t Segment_stream::next() {
    const std::uint64_t result = rotate_left(state[1] * 5, 7) * 9;
    const std::uint64_t shifted = state[1] << 17;
    state[2] ^= state[0];
    state[3] ^= state[1];
    state[1] ^= state[2];
    state[0] ^= state[3];
    state[2] ^= shifted;
    state[3] = rotate_left(state[3], 45);
    return result;
}

std::uint64_t segment_key(std::uint64_t run_key, std::size_t level, std::size_t round, std::size_t segment) {
    return mix(mix(mix(run_key ^ level) ^ round) ^ segment);
}

void cool_in_segments(Simulation& simulation, const Target_block& targets,
                      const Refinement_settings& settings, Refinement_outcome& outcome) {
    const std::size_t sweeps = static_cast<std::size_t>(std::max(settings.sweeps_per_level, 0));
    const std::uint64_t high = simulation.draw();
    Segment_work work{&simulation.fine_chain,
                      &targets,
                      &settings,
                      &simulation.fine_exclusion,
                      simulation.move_bond_limit,
                      static_cast<int>(simulation.fine_chain.size()),
                      segment_beads(settings.window),
                      high << 32 | simulation.draw(),
                      refinement_temperatures(settings),
                      sweeps,
                      (sweeps + segment_sweeps_per_round - 1) / segment_sweeps_per_round};
    const int workers = work.exclusion->active() ? 1 : std::max(settings.segment_threads, 1);
    outcome.accepted += workers == 1 ? cool_on_one_thread(work) : cool_on_threads(work, workers);
    outcome.levels += static_cast<int>(work.temperatures.size());
    outcome.moves += static_cast<long long>(work.temperatures.size() * sweeps) * work.beads;
}
