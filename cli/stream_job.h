// Streaming a planned job to the machine from the command line, through the same controller
// link as the workbench: connect, wait until the controller is ready, confirm the checklist,
// stream with progress, and stop safely on Ctrl+C.
#pragma once

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// A job that continues a cut at a point of its path, as its checklist names it.
struct ResumePoint {
    double x = 0.0;
    double y = 0.0;
    double percent = 0.0;   // of the path already behind the point
    double approach = 0.0;  // mm from the wire to the point
};

struct StreamOptions {
    std::string port;  // a device path, or "SIM" for the simulated controller
    int baud = 115200;
    double sim_speed = 1.0;    // speed factor of the simulated controller
    bool yes = false;          // the checklist counts as confirmed
    bool force_start = false;  // the job starts even when the wire is not at the start point
    double start_x = 0.0;      // start point named in the checklist
    double start_y = 0.0;
    std::optional<ResumePoint> resume;            // the job continues a cut: its checklist instead
    std::chrono::milliseconds ready_wait{10000};  // longest wait for the first "Idle"
    std::optional<int> feed_override;             // percent once the job has started; 100 when not given
    int key_terminal = -1;  // a terminal whose "+" and "-" keys step the feed override during the cut
};

// Streams `lines` and reports on `out` every console line of the link, the checklist and the
// progress; the checklist's answer is read from `in` unless `yes`. Returns 0 only when the
// controller finished the job; Ctrl+C stops the job as the STOP button does. Every change of the
// feed override that the controller reports is printed.
int stream_job(const std::vector<std::string>& lines, const StreamOptions& options, std::istream& in,
               std::ostream& out);

}  // namespace cli
