// The cut-time estimate against the simulated controller: every fixture drawing planned as the
// command line plans it, its G-code streamed send-and-wait into the simulator on a fake clock,
// and the estimate made with the settings the simulator states in its "$$" reply. The two
// share no code: the estimate plans the whole job at once, the simulator re-plans over the
// moves its queue holds as the lines come in.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "cut_job.h"
#include "gcode.h"
#include "import_file.h"
#include "motion_time.h"
#include "sim_grbl.h"

namespace fs = std::filesystem;
using machine::SimClock;
using machine::SimSerial;

namespace {

const fs::path DRAWINGS = fs::path(VOLMARIN_FIXTURES) / "drawings";

// A clock that moves only when the simulator pauses a read: the job's time is the clock's.
struct FakeClock {
    std::shared_ptr<SimClock::time_point> now = std::make_shared<SimClock::time_point>();
    SimClock clock() const {
        auto t = now;
        return {[t] { return *t; }, [t](SimClock::duration d) { *t += d; }};
    }
    double seconds() const { return std::chrono::duration<double>(now->time_since_epoch()).count(); }
};

// Reads until a whole reply line has come; the simulator's clock runs while nothing waits.
std::string next_line(SimSerial& sim, std::string& pending) {
    for (auto end = pending.find("\r\n");; end = pending.find("\r\n")) {
        if (end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 2);
            return line;
        }
        const std::size_t n = sim.in_waiting();
        pending += sim.read(n > 0 ? n : 1);
    }
}

std::vector<std::string> settings_reply(SimSerial& sim, std::string& pending) {
    sim.write("$$\n");
    std::vector<std::string> lines;
    for (std::string line = next_line(sim, pending); line != "ok"; line = next_line(sim, pending))
        lines.push_back(line);
    return lines;
}

// Streams the lines one at a time, each written once the one before is answered, and gives
// the seconds from the first line to the machine at rest after the last.
double stream_seconds(SimSerial& sim, const FakeClock& fake, std::string& pending,
                      const std::vector<std::string>& lines) {
    const double start = fake.seconds();
    for (const std::string& line : lines) {
        sim.write(line + "\n");
        const std::string reply = next_line(sim, pending);
        EXPECT_EQ(reply, "ok") << line;
    }
    while (sim.state() != "Idle") sim.read();
    return fake.seconds() - start;
}

struct Planned {
    geometry::CutPath path;
    std::vector<std::string> gcode;
};

// The drawing as the command line plans it with the default cut settings.
Planned plan_drawing(const fs::path& file, const geometry::CutSettings& cut) {
    const std::optional<sources::Imported> imported = sources::import_file(file.string(), nullptr);
    if (!imported) return {};
    geometry::CutObject obj = imported->obj;
    geometry::place_new(obj, cut.area_w, cut.area_h);
    Planned p;
    p.path = geometry::plan_cut(geometry::cut_contours({obj}, cut.kerf, {}), cut);
    p.gcode = geometry::cut_gcode(p.path, cut);
    return p;
}

struct Timing {
    double plain = 0.0;  // length over feed, and the dwell
    double estimate = 0.0;
    double simulated = 0.0;
};

// The plan cut on a fresh simulator, and estimated with the settings it states.
Timing time_plan(const Planned& p, const geometry::CutSettings& cut) {
    FakeClock fake;
    SimSerial sim(1.0, fake.clock());
    std::string pending;
    next_line(sim, pending);  // the banner
    const geometry::MotionSettings stated = geometry::motion_settings_from_lines(settings_reply(sim, pending));
    Timing t;
    t.estimate = geometry::estimate_minutes(p.path, cut, stated) * 60.0;
    t.simulated = stream_seconds(sim, fake, pending, p.gcode);
    t.plain = geometry::path_length(p.path) / cut.feed * 60.0 + cut.dwell;
    EXPECT_EQ(sim.mpos(), sim.plan_pos());
    return t;
}

void print_row(const std::string& name, const Timing& t) {
    std::cout << std::fixed << std::setprecision(1) << name << " | " << t.plain << " | " << t.estimate << " | "
              << t.simulated << " | " << std::setprecision(3) << t.simulated / t.estimate << "\n";
}

std::vector<fs::path> fixture_drawings() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(DRAWINGS)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".svg" || ext == ".dxf") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(CutTime, EstimateAgreesWithTheSimulatorOnEveryFixture) {
    if (!fs::is_directory(DRAWINGS)) GTEST_SKIP() << "no fixture drawings at " << DRAWINGS;
    const std::vector<fs::path> files = fixture_drawings();
    ASSERT_FALSE(files.empty());
    const geometry::CutSettings cut;
    std::cout << "fixture | length/feed s | estimate s | sim s | sim/estimate\n";
    for (const fs::path& file : files) {
        const Planned p = plan_drawing(file, cut);
        ASSERT_FALSE(p.path.empty()) << file.filename();
        const Timing t = time_plan(p, cut);
        print_row(file.filename().string(), t);
        EXPECT_NEAR(t.simulated / t.estimate, 1.0, 0.10) << file.filename();
        EXPECT_GT(t.estimate, t.plain) << file.filename();
    }
}

// Chords of a 20 mm circle too short for the queue to see a stop coming: both hold the wire far
// below the feed, and must agree on how far.
TEST(CutTime, EstimateAgreesWithTheSimulatorOnShortChords) {
    geometry::CutSettings cut;
    cut.dwell = 0.0;
    for (const double chord : {0.1, 0.03, 0.01}) {
        const int n = static_cast<int>(std::round(2 * std::numbers::pi * 20 / chord));
        geometry::Polyline ring;
        for (int i = 0; i <= n; ++i) {
            const double a = 2 * std::numbers::pi * i / n;
            ring.push_back({20 * std::cos(a) - 20, 20 * std::sin(a)});  // from where the wire stands
        }
        Planned p;
        p.path = {{geometry::SegKind::cut, ring}};
        p.gcode = geometry::cut_gcode(p.path, cut);
        const Timing t = time_plan(p, cut);
        std::ostringstream name;
        name << "20 mm circle in " << chord << " mm chords";
        print_row(name.str(), t);
        EXPECT_NEAR(t.simulated / t.estimate, 1.0, 0.10) << chord;
    }
}

}  // namespace
