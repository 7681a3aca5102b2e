// How long the rest of a running job takes: its moves as the controller's planner runs them
// (the same motion rules and settings as the preview's estimate), scaled by the feed override
// the controller reports, and its dwells, which no override shortens.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "job_path.h"
#include "motion_time.h"

class JobClock {
 public:
    void start(const JobPath& path, const geometry::MotionSettings& motion);
    // Minutes left when the wire stands at `at` on segment `seg` (from point seg to seg + 1) of
    // the job's path and the controller runs the feed at `percent` %.
    double remaining_minutes(std::size_t seg, const geometry::Point& at, int percent) const;

 private:
    std::vector<geometry::Point> _pts;
    std::vector<std::optional<geometry::MoveRun>> _run_to;  // per point: the run that ends there
    std::vector<double> _moves_after;                       // per point: seconds of motion after it
    std::vector<double> _dwell_after;                       // per point: seconds of the dwells after it
};
