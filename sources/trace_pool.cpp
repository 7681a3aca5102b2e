#include "trace_pool.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <deque>
#include <exception>
#include <thread>

namespace sources::tracing {

using geometry::Polyline;
using geometry::Polys;
namespace geos = geometry::geos;

namespace {

// Below this many outline points a trace is done before worker threads would have started.
constexpr std::size_t THREADED_POINTS = 4000;
constexpr unsigned MAX_WORKERS = 4;

std::size_t point_count(const Polys& rings) {
    std::size_t n = 0;
    for (const Polyline& r : rings) n += r.size();
    return n;
}

unsigned worker_count(const std::vector<Polys>& polygons) {
    std::size_t points = 0;
    for (const Polys& rings : polygons) points += point_count(rings);
    if (points < THREADED_POINTS || polygons.size() < 2) return 1;
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>({hw, MAX_WORKERS, polygons.size()}));
}

// Polygon indices, the most points first, so that no large polygon is left for last.
std::vector<std::size_t> largest_first(const std::vector<Polys>& polygons) {
    std::vector<std::size_t> order(polygons.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return point_count(polygons[a]) > point_count(polygons[b]); });
    return order;
}

// Calls run(i) for each index taken in turn from `next` below `count`, keeping each failure.
void take_in_turn(std::atomic<std::size_t>& next, std::size_t count, const std::function<void(std::size_t)>& run,
                  std::vector<std::exception_ptr>& errors) {
    for (std::size_t k = next++; k < count; k = next++) {
        try {
            run(k);
        } catch (...) {
            errors[k] = std::current_exception();
        }
    }
}

void rethrow_first(const std::vector<std::exception_ptr>& errors) {
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

}  // namespace

std::size_t parallel_parts() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, MAX_WORKERS); }

void in_parallel(std::size_t parts, const std::function<void(std::size_t)>& part) {
    std::vector<std::exception_ptr> errors(parts);
    std::atomic<std::size_t> next{0};
    {
        std::vector<std::jthread> helpers;
        for (std::size_t t = 1; t < std::min(parts, parallel_parts()); ++t)
            helpers.emplace_back([&] { take_in_turn(next, parts, part, errors); });
        take_in_turn(next, parts, part, errors);
    }
    rethrow_first(errors);
}

std::vector<Polys> on_worker_threads(const std::vector<Polys>& polygons, const PolygonWork& work) {
    const std::vector<std::size_t> order = largest_first(polygons);
    std::vector<Polys> results(polygons.size());
    std::vector<std::exception_ptr> errors(polygons.size());
    std::atomic<std::size_t> next{0};
    auto worker = [&](const geos::Context& ctx) {
        for (std::size_t k = next++; k < order.size(); k = next++) {
            const std::size_t i = order[k];
            try {
                results[i] = work(ctx, polygons[i]);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    // Made here so that no worker can fail before its loop; a context serves one thread at a time.
    const std::deque<geos::Context> contexts(worker_count(polygons));
    {
        std::vector<std::jthread> helpers;
        for (std::size_t t = 1; t < contexts.size(); ++t) helpers.emplace_back(worker, std::cref(contexts[t]));
        worker(contexts[0]);
    }
    rethrow_first(errors);
    return results;
}

}  // namespace sources::tracing
