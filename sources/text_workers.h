// Independent pieces of one text generation done on a few threads: glyph groups simplified,
// islands of rings made areas. Results go into each item's own slot, so they do not depend
// on the threads.
#pragma once

#include <cstddef>
#include <functional>

namespace sources::text_work {

// How many threads `items` pieces of work with `load` in all are worth: 1 below `threaded_load`
// or for a single item, else up to 4.
unsigned worker_count(std::size_t items, std::size_t load, std::size_t threaded_load);

// fn(i, t) for every i below n, on `workers` threads, the calling one included; t (below
// `workers`) names the thread doing it, so that each thread can use its own state. The first
// failure in index order is rethrown once every item is done.
void for_each_index(std::size_t n, unsigned workers, const std::function<void(std::size_t, unsigned)>& fn);

}  // namespace sources::text_work
