// The command-line cutter, run as a real process on small drawings of our own.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cut_job.h"
#include "import.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace geometry;

namespace {

const std::string DATA = VOLMARIN_TEST_DATA;

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

class Cli : public ::testing::Test {
   protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("volmarin-gcode-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path path(const std::string& name) const { return dir_ / name; }

    Outcome run(const std::vector<std::string>& args) const {
        std::vector<std::string> all{VOLMARIN_GCODE_EXE};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string out = path("stdout").string();
        const std::string err = path("stderr").string();
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        Outcome r;
        if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&fa);
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }

    fs::path dir_;
};

// What the workbench makes of the same drawings and settings: open, place, re-plan, export.
std::string workbench_file(const std::vector<std::string>& drawings, const CutSettings& s, const Point* at = nullptr) {
    std::vector<CutObject> objects;
    for (const std::string& d : drawings) {
        CutObject o(fs::path(d).filename().string(), load_file(d));
        if (at) {
            o.x = at->x;
            o.y = at->y;
        } else {
            place_new(o, s.area_w, s.area_h);
        }
        objects.push_back(o);
    }
    const CutPath path = plan_cut(cut_contours(objects, s.kerf, {}), s);
    return gcode_file_text(cut_gcode(path, s));
}

}  // namespace

TEST_F(Cli, BarIsCentredCutAndReturned) {
    const Outcome r = run({DATA + "/bar.dxf", "-o", path("bar.nc").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(slurp(path("bar.nc")),
              "(Volmarin)\nG21\nG90\nG17\nG94\nG1 X0.000 Y0.000 F300\nG1 X240.000 Y190.000\nG1 X360.000 Y190.000\n"
              "G1 X360.000 Y210.000\nG1 X240.000 Y210.000\nG1 X240.000 Y190.000\nG1 X0.000 Y0.000\n");
    EXPECT_EQ(r.out, "Vneseno: bar.dxf  (120.0 x 20.0 mm, 1 konturi)\nDolzina na rez: 892 mm\nProceneto vreme: ~2:58\n"
                     "G-kodot e zacuvan: " + path("bar.nc").string() + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(path("bar.nc.part")));
}

TEST_F(Cli, SameBytesAsTheWorkbenchExport) {
    const std::string svg = DATA + "/o_and_square.svg";
    spit(path("start.txt"), "  M3 S1000\n\n");
    spit(path("end.txt"), "M5\r\n");
    CutSettings s;
    struct Row {
        const char* name;
        std::vector<std::string> args;
        CutSettings settings;
        std::optional<Point> at;
    };
    CutSettings tuned = s;
    tuned.kerf = 0.5;
    tuned.mode = "top";
    tuned.margin = 5;
    tuned.start_x = 10;
    tuned.start_y = 20;
    tuned.return_home = false;
    tuned.dwell = 2;
    tuned.feed = 450;
    tuned.start_code = "  M3 S1000\n\n";
    tuned.end_code = "M5\r\n";
    CutSettings small = s;
    small.area_w = 200;
    small.area_h = 100;
    small.mode = "bottom";
    const Row rows[] = {
        {"defaults", {svg}, s, std::nullopt},
        {"every cut option",
         {svg, "--kerf", "0.5", "--mode=top", "--margin", "5", "--start", "10,20", "--no-return", "--dwell", "2", "--feed", "450",
          "--start-code", path("start.txt").string(), "--end-code", path("end.txt").string()},
         tuned, std::nullopt},
        {"area and two drawings", {svg, DATA + "/bar.dxf", "--area", "200,100", "--mode", "bottom"}, small, std::nullopt},
        {"placed at a point", {svg, "--at", "5,7.5"}, s, Point{5, 7.5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = row.args;
        args.insert(args.end(), {"-o", path("out.nc").string()});
        const Outcome r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        std::vector<std::string> drawings;
        for (const std::string& a : row.args) {
            if (a.ends_with(".svg") || a.ends_with(".dxf")) drawings.push_back(a);
        }
        const std::string want = workbench_file(drawings, row.settings, row.at ? &*row.at : nullptr);
        EXPECT_EQ(slurp(path("out.nc")), want);
        EXPECT_EQ(want.back(), '\n');
        EXPECT_EQ(want.find('\r'), std::string::npos);
    }
}

TEST_F(Cli, StandardOutputCarriesOnlyTheGcode) {
    const std::string svg = DATA + "/o_and_square.svg";
    const Outcome to_file = run({svg, "-o", path("o.nc").string()});
    const Outcome to_stdout = run({svg, "-o", "-"});
    ASSERT_EQ(to_stdout.code, 0) << to_stdout.err;
    EXPECT_EQ(to_stdout.out, slurp(path("o.nc")));
    EXPECT_EQ(to_stdout.err.rfind("Vneseno: o_and_square.svg  (80.0 x 30.0 mm, 3 konturi)\n"
                                  "  Ignorirani 1 otvoreni linii (oznaki, krstinja) - zicata ne moze da gi sece bez da go presece "
                                  "materijalot.\nDolzina na rez: ",
                                  0),
              0u)
        << to_stdout.err;
    EXPECT_NE(to_stdout.err.find("\nProceneto vreme: ~"), std::string::npos);
    EXPECT_EQ(to_stdout.err.find("G-kodot e zacuvan"), std::string::npos);
}

TEST_F(Cli, FailuresExitNonZeroAndLeaveTheOldFileAlone) {
    const std::string svg = DATA + "/o_and_square.svg";
    spit(path("umlaut.txt"), "M3 (\xc5\xbe)\n");
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    const std::string out = path("keep.nc").string();
    const Row rows[] = {
        {"not a number", {svg, "--kerf", "x", "-o", out}, 2, "--kerf: ocekuvam broj"},
        {"unknown option", {svg, "--bogus", "-o", out}, 2, "Nepoznata opcija: --bogus"},
        {"value missing", {svg, "-o", out, "--feed"}, 2, "--feed: nedostasuva vrednost"},
        {"feed of zero", {svg, "--feed", "0", "-o", out}, 2, "--feed"},
        {"bad mode", {svg, "--mode", "left", "-o", out}, 2, "--mode"},
        {"bad pair", {svg, "--start", "10", "-o", out}, 2, "--start: ocekuvam X,Y"},
        {"no output", {svg}, 2, "-o IZLEZ.nc"},
        {"no drawing", {"-o", out}, 2, "Nema crtez"},
        {"missing file", {DATA + "/nothere.svg", "-o", out}, 1, "Ne mozam da go otvoram fajlot:\n"},
        {"not a drawing", {path("umlaut.txt").string(), "-o", out}, 1, "Podrzani se samo SVG i DXF fajlovi."},
        {"no contours", {DATA + "/nothing.svg", "-o", out}, 1, "Vo fajlot nema linii za secenje:\n"},
        {"kerf eats everything: empty plan", {svg, "--kerf", "-100", "-o", out}, 1, "Nema sto da se izveze."},
        {"non-ASCII start code", {svg, "--start-code", path("umlaut.txt").string(), "-o", out}, 1, "ASCII"},
        {"unreadable code file", {svg, "--end-code", path("none.txt").string(), "-o", out}, 1, "none.txt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        spit(out, "old\n");
        const Outcome r = run(row.args);
        EXPECT_EQ(r.code, row.code);
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
        EXPECT_EQ(slurp(out), "old\n");
    }
}

TEST_F(Cli, HelpListsTheOptions) {
    const Outcome r = run({"--help"});
    EXPECT_EQ(r.code, 0);
    for (const char* opt : {"--kerf", "--feed", "--dwell", "--start", "--mode", "--margin", "--no-return", "--start-code",
                            "--end-code", "--area", "--at", "-o -"}) {
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
    }
}
