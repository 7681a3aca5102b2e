#include "job_clock.h"

#include <algorithm>

namespace {

// A move with no feed programmed takes no time here: the controller refuses such a line.
double move_minutes(double length, double feed) { return feed > 0.0 ? length / feed : 0.0; }

}  // namespace

void JobClock::start(const JobPath& path) {
    _pts = path.pts;
    _feed = path.feed;
    const std::size_t n = _pts.size();
    if (n == 0) return;
    _moves_after.assign(n, 0.0);
    _dwell_after.assign(n, 0.0);
    for (std::size_t k = n - 1; k-- > 0;) {
        _moves_after[k] = _moves_after[k + 1] + move_minutes(geometry::dist(_pts[k], _pts[k + 1]), _feed[k + 1]);
        _dwell_after[k] = _dwell_after[k + 1] + path.dwell[k + 1] / 60.0;
    }
}

double JobClock::remaining_minutes(std::size_t seg, const geometry::Point& at, int percent) const {
    if (_pts.size() < 2 || percent <= 0) return 0.0;
    seg = std::min(seg, _pts.size() - 2);
    const double moves = move_minutes(geometry::dist(at, _pts[seg + 1]), _feed[seg + 1]) + _moves_after[seg + 1];
    return moves * 100.0 / percent + _dwell_after[seg];
}
