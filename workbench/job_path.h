// The path a job's G-code lines move the wire along, as the window follows it while the job
// runs: the points its moves end at, which line ends where, the feed of every move and the
// dwells between them.
#pragma once

#include <QStringList>
#include <cstddef>
#include <vector>

#include "polyline.h"

struct JobPath {
    std::vector<geometry::Point> pts;   // the wire's place at the start, then one per moving line
    std::vector<std::size_t> line_end;  // per line, the index of the point it ends at
    // Per point: the feed (mm/min) of the move that ends there, 0 for the start and for moves
    // made before any feed was programmed.
    std::vector<double> feed;
    std::vector<double> dwell;  // per point: seconds the wire waits there before moving on
};

// The path of `lines` as the machine moves from `from`; the feed is modal, as in G-code.
JobPath job_path(const geometry::Point& from, const QStringList& lines);
