#include "chromlat/targets/completion.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "chromlat/ensemble/run_pool.h"
#include "chromlat/targets/conversion.h"

namespace {

struct Edge {
    std::size_t to;
    double length;
};

using Graph = std::vector<std::vector<Edge>>;

void add_edge(Graph& graph, std::size_t a, std::size_t b, double length) {
    graph[a].push_back({b, length});
    graph[b].push_back({a, length});
}

struct Partner {
    double length;
    std::size_t separation;  // along the chain
    std::size_t bead;
    bool operator<(const Partner& other) const {
        return length != other.length ? length < other.length : separation < other.separation;
    }
};

// The nearest measured partners of bead i, joined both ways; duplicates are harmless to the search.
// Rare contacts give many equal targets; of those, the partners nearest along the chain are the
// likeliest to be near in space.
void add_nearest_edges(Graph& graph, const DistanceMatrix& targets, std::size_t i,
                       std::vector<Partner>& partners) {
    partners.clear();
    for (std::size_t j = 0; j < targets.size(); ++j)
        if (j != i && targets[i][j] > 0.0) partners.push_back({targets[i][j], j > i ? j - i : i - j, j});
    const std::size_t kept = std::min(partners.size(), completion_neighbours);
    std::partial_sort(partners.begin(), partners.begin() + static_cast<std::ptrdiff_t>(kept), partners.end());
    for (std::size_t k = 0; k < kept; ++k) add_edge(graph, i, partners[k].bead, partners[k].length);
}

// A partner in Partner_order::by_raw_count: the larger raw count first; among reliable ones the
// shorter target, among the others the nearer along the chain.
struct Raw_partner {
    int negated_class;
    double length;  // 0 below the reliable count
    std::size_t separation;
    std::size_t bead;
    bool operator<(const Raw_partner& other) const {
        return std::tie(negated_class, length, separation) <
               std::tie(other.negated_class, other.length, other.separation);
    }
};

// Bead i's first completion_neighbours partners in that order.
void raw_count_partners(const DistanceMatrix& targets, const Kept_pairs& kept, std::size_t i,
                        std::vector<Raw_partner>& partners) {
    partners.clear();
    const std::uint8_t* classes = kept.raw_classes.data() + i * kept.size;
    for (std::size_t j = 0; j < targets.size(); ++j) {
        if (j == i || !(targets[i][j] > 0.0)) continue;
        const double length = kept.at(i, j) ? targets[i][j] : 0.0;
        partners.push_back({-static_cast<int>(classes[j]), length, j > i ? j - i : i - j, j});
    }
    const std::size_t nearest = std::min(partners.size(), completion_neighbours);
    std::partial_sort(partners.begin(), partners.begin() + static_cast<std::ptrdiff_t>(nearest),
                      partners.end());
    partners.resize(nearest);
}

void add_chain_edges(Graph& graph, const DistanceMatrix& targets) {
    double backbone = median_adjacent_target(targets);
    if (!(backbone > 0.0)) backbone = adjacent_target;
    for (std::size_t i = 0; i + 1 < targets.size(); ++i)
        add_edge(graph, i, i + 1, targets[i][i + 1] > 0.0 ? targets[i][i + 1] : backbone);
}

// One graph of each bead's nearest partners by target, or with raw-count partners one graph per
// size of averaged_neighbours.
std::vector<Graph> build_graphs(const DistanceMatrix& targets, const Kept_pairs* kept = nullptr) {
    const std::size_t n = targets.size();
    std::vector<Graph> graphs;
    if (kept != nullptr && !kept->raw_classes.empty()) {
        std::vector<Raw_partner> partners;
        for (std::size_t k = 0; k < averaged_neighbours.size(); ++k) graphs.emplace_back(n);
        for (std::size_t i = 0; i < n; ++i) {
            raw_count_partners(targets, *kept, i, partners);
            for (std::size_t k = 0; k < averaged_neighbours.size(); ++k)
                for (std::size_t p = 0; p < std::min(partners.size(), averaged_neighbours[k]); ++p)
                    add_edge(graphs[k], i, partners[p].bead, targets[i][partners[p].bead]);
        }
    } else {
        Graph& graph = graphs.emplace_back(n);
        std::vector<Partner> partners;
        for (std::size_t i = 0; i < n; ++i) add_nearest_edges(graph, targets, i, partners);
    }
    for (Graph& graph : graphs) add_chain_edges(graph, targets);
    return graphs;
}

using Entry = std::pair<double, std::size_t>;

// What one thread's searches reuse: the lengths, of which a search resets only those the one
// before it reached (a bounded search reaches a neighbourhood, not the chain), and the queue.
struct Search_space {
    std::vector<double> lengths;
    std::vector<std::size_t> reached;
    std::vector<Entry> queue;
    std::vector<double> sums;  // over several graphs: the lengths from each added up
};

void start_search(Search_space& space, std::size_t beads, std::size_t source) {
    constexpr double unreached = std::numeric_limits<double>::infinity();
    if (space.lengths.size() != beads) {
        space.lengths.assign(beads, unreached);
    } else {
        for (std::size_t bead : space.reached) space.lengths[bead] = unreached;
    }
    space.reached.assign(1, source);
    space.lengths[source] = 0.0;
    space.queue.assign(1, Entry{0.0, source});
}

// Dijkstra's search from source over the graph; space.lengths holds the result, infinite for the
// beads not reached. With a reach, the search ends once the beads source + 1 .. source + reach
// are settled; lengths beyond are then not final.
void shortest_paths(const Graph& graph, std::size_t source, Search_space& space,
                    std::size_t reach = std::numeric_limits<std::size_t>::max()) {
    const std::greater<Entry> later;
    start_search(space, graph.size(), source);
    std::vector<double>& lengths = space.lengths;
    const bool bounded = reach < graph.size() - source - 1;
    const std::size_t band_end = bounded ? source + 1 + reach : graph.size();
    std::size_t unsettled = band_end - source - 1;
    while (!space.queue.empty()) {
        std::pop_heap(space.queue.begin(), space.queue.end(), later);
        const auto [length, bead] = space.queue.back();
        space.queue.pop_back();
        if (length > lengths[bead]) continue;
        if (bounded && bead > source && bead < band_end && --unsettled == 0) return;
        for (const Edge& edge : graph[bead]) {
            const double through = length + edge.length;
            if (through < lengths[edge.to]) {
                if (std::isinf(lengths[edge.to])) space.reached.push_back(edge.to);
                lengths[edge.to] = through;
                space.queue.emplace_back(through, edge.to);
                std::push_heap(space.queue.begin(), space.queue.end(), later);
            }
        }
    }
}

// Sources handed to a thread at a time: enough to make the hand-out cheap, few enough that the
// last searches spread over the threads.
constexpr std::size_t sources_per_share = 16;

// The lengths from source over the graphs, their mean where there are several.
const std::vector<double>& mean_lengths(const std::vector<Graph>& graphs, std::size_t source,
                                        Search_space& space) {
    if (graphs.size() == 1) {
        shortest_paths(graphs.front(), source, space);
        return space.lengths;
    }
    space.sums.assign(graphs.front().size(), 0.0);
    for (const Graph& graph : graphs) {
        shortest_paths(graph, source, space);
        for (std::size_t j = source + 1; j < space.sums.size(); ++j) space.sums[j] += space.lengths[j];
    }
    for (double& sum : space.sums) sum /= static_cast<double>(graphs.size());
    return space.sums;
}

// The graphs are built before any target is changed, and the search from i writes only the pairs
// (i, j) and (j, i) with j > i, so the searches may run in any order on any thread. A pair for
// which keep(i, j) is true keeps its measured target.
template <typename Keep>
void complete_from(DistanceMatrix& targets, const std::vector<Graph>& graphs, std::size_t source,
                   const Keep& keep, Search_space& space) {
    const std::vector<double>& lengths = mean_lengths(graphs, source, space);
    for (std::size_t j = source + 1; j < targets.size(); ++j) {
        targets[source][j] = completed_target(targets[source][j], lengths[j], keep(source, j));
        targets[j][source] = completed_target(targets[j][source], lengths[j], keep(j, source));
    }
}

// Calls search(source, space) for every source, in shares over the threads, and tells the
// progress.
void search_all(std::size_t sources, const Completion_work& work,
                const std::function<void(std::size_t, Search_space&)>& search) {
    std::mutex reporting;
    std::size_t done = 0;
    run_in_shares(sources, sources_per_share, work.threads, [&](std::size_t first, std::size_t last) {
        Search_space space;
        for (std::size_t source = first; source < last; ++source) search(source, space);
        if (!work.progress) return;
        std::lock_guard<std::mutex> hold(reporting);
        done += last - first;
        work.progress(done, sources);
    });
}

template <typename Keep>
void fill_paths(DistanceMatrix& targets, const std::vector<Graph>& graphs, const Keep& keep,
                const Completion_work& work) {
    search_all(targets.size(), work, [&](std::size_t source, Search_space& space) {
        complete_from(targets, graphs, source, keep, space);
    });
}

Graph graph_of(std::size_t beads, const std::vector<Completion_edge>& edges) {
    Graph graph(beads);
    for (const Completion_edge& edge : edges) add_edge(graph, edge.a, edge.b, edge.length);
    return graph;
}

}  // namespace

Kept_pairs reliable_pairs(const std::vector<double>& raw_counts, std::size_t size, Partner_order order,
                          double reliable) {
    Kept_pairs pairs{size, std::vector<bool>(size * size, false), {}};
    for (std::size_t i = 0; i < size; ++i)
        for (std::size_t j = 0; j < size; ++j)
            pairs.kept[i * size + j] = i != j && raw_counts[i * size + j] >= reliable;
    if (order != Partner_order::by_raw_count) return pairs;
    pairs.raw_classes.resize(size * size);
    for (std::size_t k = 0; k < size * size; ++k)
        pairs.raw_classes[k] =
            static_cast<std::uint8_t>(std::floor(std::clamp(raw_counts[k], 0.0, reliable)));
    return pairs;
}

void complete_targets(DistanceMatrix& targets, Completion_mode mode, const Completion_work& work) {
    const bool keep_measured = mode == Completion_mode::missing_only;
    fill_paths(
        targets, build_graphs(targets), [keep_measured](std::size_t, std::size_t) { return keep_measured; },
        work);
}

void complete_targets(DistanceMatrix& targets, const Kept_pairs& kept, const Completion_work& work) {
    fill_paths(
        targets, build_graphs(targets, &kept),
        [&kept](std::size_t i, std::size_t j) { return kept.at(i, j); }, work);
}

void complete_band(std::vector<double>& band, std::size_t beads, std::size_t width,
                   const std::vector<bool>& kept, const std::vector<Completion_edge>& edges,
                   const Completion_work& work) {
    const Graph graph = graph_of(beads, edges);
    search_all(beads, work, [&](std::size_t source, Search_space& space) {
        shortest_paths(graph, source, space, width);
        for (std::size_t k = 1; k <= width && source + k < beads; ++k) {
            double& target = band[source * width + k - 1];
            target = completed_target(target, space.lengths[source + k], kept[source * width + k - 1]);
        }
    });
}

DistanceMatrix path_lengths_between(std::size_t beads, const std::vector<std::size_t>& sources,
                                    const std::vector<std::size_t>& to,
                                    const std::vector<Completion_edge>& edges, const Completion_work& work) {
    const Graph graph = graph_of(beads, edges);
    DistanceMatrix lengths_between(sources.size(), std::vector<double>(to.size(), 0.0));
    search_all(sources.size(), work, [&](std::size_t s, Search_space& space) {
        shortest_paths(graph, sources[s], space);
        for (std::size_t t = 0; t < to.size(); ++t) lengths_between[s][t] = space.lengths[to[t]];
    });
    return lengths_between;
}
