// The job's progress drawn along its own path: the points its G-code lines move through, and
// how far along them the wire has got, never past the last line the controller acknowledged.
// Polled positions alone would join far-apart points with chords across the pieces.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "job_path.h"
#include "polyline.h"

class JobTrace {
 public:
    // A new job along `path`, the wire at its first point.
    void start(const JobPath& path) {
        _pts = path.pts;
        _line_end = path.line_end;
        _acked = 0;
        _reached = 0;
        _wire = _pts.front();
    }

    // The link has written `sent` lines: all but the last of them are acknowledged.
    void lines_sent(int sent) {
        if (sent < 2 || _line_end.empty()) return;
        _acked = std::max(_acked, _line_end[std::min(std::size_t(sent) - 2, _line_end.size() - 1)]);
    }

    // The drawn trace for a reported position: the path up to the point nearest to it, searched
    // from where the wire was last up to the acknowledged end.
    std::vector<geometry::Point> follow(const geometry::Point& p) {
        if (_acked == 0) return {};
        double best = std::numeric_limits<double>::infinity();
        geometry::Point best_pt = _pts[_reached];
        std::size_t best_seg = _reached;
        for (std::size_t s = _reached; s < _acked; ++s) {
            const geometry::Point q = nearest_on(_pts[s], _pts[s + 1], p);
            // The earliest pass wins where the path runs over itself.
            if (const double d = geometry::dist(q, p); d < best - 1e-6) {
                best = d;
                best_pt = q;
                best_seg = s;
            }
        }
        _reached = best_seg;
        _wire = best_pt;
        std::vector<geometry::Point> out(_pts.begin(), _pts.begin() + std::ptrdiff_t(_reached) + 1);
        out.push_back(best_pt);
        return out;
    }

    // Where follow last found the wire: the segment, from point wire_segment() to the next, and
    // the point on it; the start until then.
    std::size_t wire_segment() const { return _reached; }
    const geometry::Point& wire_point() const { return _wire; }

 private:
    static geometry::Point nearest_on(const geometry::Point& a, const geometry::Point& b, const geometry::Point& p) {
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double len2 = dx * dx + dy * dy;
        const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
        return {a.x + t * dx, a.y + t * dy};
    }

    std::vector<geometry::Point> _pts;   // the path, from the wire's place at the start
    std::vector<std::size_t> _line_end;  // per line, the index of the path point it ends at
    std::size_t _acked = 0;              // path points up to here are acknowledged
    std::size_t _reached = 0;            // the segment the wire was last found on
    geometry::Point _wire;               // the point on it
};
