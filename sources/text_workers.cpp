/*
 * Picks a thread count for a batch and runs the batch by letting threads draw indices from a
 * shared counter, so a slow item holds up only its own thread.
 */
#include "text_workers.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace sources::text_work {

namespace {

constexpr unsigned MAX_WORKERS = 4;

}  // namespace

unsigned worker_count(std::size_t items, std::size_t load, std::size_t threaded_load) {
    if (load < threaded_load || items < 2) return 1;
    // hardware_concurrency may return 0 when the count is unknown.
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>({hw, MAX_WORKERS, items}));
}

void for_each_index(std::size_t n, unsigned workers, const std::function<void(std::size_t, unsigned)>& fn) {
    std::vector<std::exception_ptr> errors(n);
    std::atomic<std::size_t> next{0};
    auto work = [&](unsigned t) {
        for (std::size_t i = next++; i < n; i = next++) {
            try {
                fn(i, t);
            } catch (...) {
                // An exception leaving a helper thread would end the program; each item has its
                // own slot, so no lock is needed.
                errors[i] = std::current_exception();
            }
        }
    };
    {
        // The helpers join at the end of this block, so errors is complete before it is read.
        std::vector<std::jthread> helpers;
        for (unsigned t = 1; t < workers; ++t) helpers.emplace_back(work, t);
        work(0);
    }
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

}  // namespace sources::text_work
