// How long the rest of a running job takes: its moves at their programmed feed, scaled by the
// feed override the controller reports, and its dwells, which no override shortens.
#pragma once

#include <cstddef>
#include <vector>

#include "job_path.h"

class JobClock {
 public:
    void start(const JobPath& path);
    // Minutes left when the wire stands at `at` on segment `seg` (from point seg to seg + 1) of
    // the job's path and the controller runs the feed at `percent` %.
    double remaining_minutes(std::size_t seg, const geometry::Point& at, int percent) const;

 private:
    std::vector<geometry::Point> _pts;
    std::vector<double> _feed;
    std::vector<double> _moves_after;  // per point: minutes of the moves from it to the end
    std::vector<double> _dwell_after;  // per point: minutes of the dwells after it
};
