/*
 * Walks the G-code once, carrying position and feed from line to line; pts, feed and dwell grow
 * together, while line_end gets one entry per line.
 */
#include "job_path.h"

#include <string>

#include "gcode_words.h"

JobPath job_path(const geometry::Point& from, const QStringList& lines) {
    JobPath path{{from}, {}, {0.0}, {0.0}};
    path.line_end.reserve(std::size_t(lines.size()));
    geometry::Point at = from;
    double feed = 0.0;
    for (const QString& line : lines) {
        const std::string text = line.toStdString();
        feed = machine::gcode_word(text, 'F').value_or(feed);
        const auto x = machine::gcode_word(text, 'X');
        const auto y = machine::gcode_word(text, 'Y');
        const double dwell = machine::dwell_seconds(text);
        if (dwell > 0.0) {
            path.dwell.back() += dwell;
        } else if (x || y) {
            at = {x.value_or(at.x), y.value_or(at.y)};
            path.pts.push_back(at);
            path.feed.push_back(feed);
            path.dwell.push_back(0.0);
        }
        // A line without a move ends where the last one did: a units line, a move and a dwell give
        // 0, 1, 1.
        path.line_end.push_back(path.pts.size() - 1);
    }
    return path;
}
