#include "job_clock.h"

#include <algorithm>

namespace {

// The path's moves as the G-code lines give them: point k + 1 is where line move k ends.
std::vector<geometry::LineMove> line_moves(const JobPath& path) {
    std::vector<geometry::LineMove> moves;
    for (std::size_t k = 1; k < path.pts.size(); ++k) moves.push_back({path.pts[k], path.feed[k]});
    return moves;
}

}  // namespace

void JobClock::start(const JobPath& path, const geometry::MotionSettings& motion) {
    _pts = path.pts;
    const std::size_t n = _pts.size();
    _run_to.assign(n, std::nullopt);
    _moves_after.assign(n, 0.0);
    _dwell_after.assign(n, 0.0);
    if (n == 0) return;
    for (const geometry::MoveRun& run : geometry::motion_profile(_pts.front(), line_moves(path), motion))
        _run_to[run.line + 1] = run;
    for (std::size_t k = n - 1; k-- > 0;) {
        _moves_after[k] = _moves_after[k + 1] + (_run_to[k + 1] ? _run_to[k + 1]->seconds : 0.0);
        _dwell_after[k] = _dwell_after[k + 1] + path.dwell[k + 1];
    }
}

double JobClock::remaining_minutes(std::size_t seg, const geometry::Point& at, int percent) const {
    if (_pts.size() < 2 || percent <= 0) return 0.0;
    seg = std::min(seg, _pts.size() - 2);
    const std::optional<geometry::MoveRun>& run = _run_to[seg + 1];
    // Measured back from the move's end: a refused line before it leaves its start elsewhere.
    const double here = run ? geometry::seconds_left(*run, run->length - geometry::dist(at, _pts[seg + 1])) : 0.0;
    const double moves = here + _moves_after[seg + 1];
    return (moves * 100.0 / percent + _dwell_after[seg]) / 60.0;
}
