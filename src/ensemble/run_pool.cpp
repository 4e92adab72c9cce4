#include "chromlat/ensemble/run_pool.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Shared_queue {
    int runs;
    std::atomic<int> next{1};
    std::atomic<bool> failed{false};
    std::mutex failure_lock;
    std::exception_ptr failure;
};

void take_runs(Shared_queue& queue, const std::function<void(int)>& run_one) {
    while (!queue.failed.load()) {
        const int run = queue.next.fetch_add(1);
        if (run > queue.runs) return;
        try {
            run_one(run);
        } catch (...) {
            std::lock_guard<std::mutex> hold(queue.failure_lock);
            if (!queue.failure) queue.failure = std::current_exception();
            queue.failed.store(true);
        }
    }
}

// Each thread allocates from a malloc arena of its own, and glibc raises its threshold for
// mapping large blocks whenever one is freed: later large blocks then come from the arenas and
// stay there, so P threads would each keep the largest temporary they ever held. A fixed
// threshold maps every large block and gives it back when it is freed.
void give_large_blocks_back() {
#ifdef __GLIBC__
    constexpr int large_block_bytes = 128 * 1024;  // glibc's own starting threshold
    mallopt(M_MMAP_THRESHOLD, large_block_bytes);
#endif
}

}  // namespace

void run_on_threads(int runs, int threads, const std::function<void(int run)>& run_one) {
    if (runs <= 0) return;
    Shared_queue queue;
    queue.runs = runs;
    const int workers = std::clamp(threads, 1, runs);
    if (workers == 1) {
        take_runs(queue, run_one);
    } else {
        give_large_blocks_back();
        std::vector<std::jthread> pool;
        pool.reserve(static_cast<std::size_t>(workers));
        for (int w = 0; w < workers; ++w)
            pool.emplace_back([&queue, &run_one] { take_runs(queue, run_one); });
    }
    if (queue.failure) std::rethrow_exception(queue.failure);
}

void run_in_shares(std::size_t items, std::size_t per_share, int threads,
                   const std::function<void(std::size_t first, std::size_t last)>& part) {
    const std::size_t shares = (items + per_share - 1) / per_share;
    run_on_threads(static_cast<int>(shares), threads, [&](int share) {
        const std::size_t first = static_cast<std::size_t>(share - 1) * per_share;
        part(first, std::min(items, first + per_share));
    });
}
