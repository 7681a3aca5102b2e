// The command-line cutter, run as a real process on small drawings of our own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cut_job.h"
#include "import.h"

// Runs the command-line cutter as a child process on small drawings and checks its exit code, its
// two output streams and the bytes it writes. The fixture makes a fresh folder before a test body
// starts, and run() depends on that folder, because it sends the child's output to files there and
// reads them back into an Outcome. Expected G-code comes from literals, from planning the same job
// in-process through the geometry library, or from a second run with other arguments. Tables of
// rows drive most of the tests, with a trace naming the row that failed.
extern char** environ;

namespace fs = std::filesystem;
using namespace geometry;

namespace {

const std::string DATA = VOLMARIN_TEST_DATA;

// The code stays -1 when the process could not be started or was ended by a signal, so a crash
// cannot pass for one of the exit codes 0, 1 or 2 that the tests expect.
struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string, with no error, so a test that cares
// whether a file exists has to ask separately. Binary mode leaves any carriage return in place for
// the comparisons.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces whatever the file held. The temporary stream closes at the end of the statement, so the
// text is written out before a child started on the next line opens the file.
void spit(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

class Cli : public ::testing::Test {
 protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart, and the test name keeps
        // tests within one process apart. Process ids get reused, so a folder left by an
        // interrupted run is cleared before the new one is made.
        dir_ = fs::temp_directory_path() / ("volmarin-gcode-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path path(const std::string& name) const { return dir_ / name; }

    // Run in cwd when one is given.
    Outcome run(const std::vector<std::string>& args, const fs::path& cwd = {}) const {
        // The program's own path goes first, since a process expects its name in argv[0]; the same
        // entry is what posix_spawn executes below.
        std::vector<std::string> all{VOLMARIN_GCODE_EXE};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers are taken once the vector is complete, because adding a string could move
        // the others and leave the earlier pointers dangling. The strings must then stay alive and
        // unchanged until the spawn call returns.
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Files take the child's output instead of pipes, so it cannot block on a full pipe while
        // the parent sits in waitpid. The names "stdout" and "stderr" in the test's folder are
        // thereby taken, and the next run() truncates them.
        const std::string out = path("stdout").string();
        const std::string err = path("stderr").string();
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // File actions are carried out in the child in the order they were added, so both output
        // files are open before the folder changes, and the test process keeps its own working
        // directory. A relative program path would be looked up from cwd.
        if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
        pid_t pid = 0;
        Outcome r;
        // posix_spawn returns an error number instead of setting errno. On failure the code keeps
        // its initial -1 and there is no child to wait for.
        if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            // WEXITSTATUS has a meaning only for a normal exit, so an end by signal is turned into
            // -1 first.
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
    // The kerf goes into the contours before planning, so the plan is made on the offset shapes;
    // the remaining settings act in plan_cut and cut_gcode.
    const CutPath path = plan_cut(cut_contours(objects, s.kerf, {}), s);
    return gcode_file_text(cut_gcode(path, s));
}

}  // namespace

TEST_F(Cli, BarIsCentredCutAndReturned) {
    const Outcome r = run({DATA + "/bar.dxf", "-o", path("bar.nc").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // The bar measures 120 x 20 on the default 600 x 400 area, so its corner lands at (600-120)/2
    // = 240 and (400-20)/2 = 190. The path is 306.1 mm to that corner, 280 mm around and 306.1 mm
    // back, which gives the 892 mm reported below. At 300 mm/min that alone takes 2:58, so the
    // expected 3:01 counts more than length over feed.
    EXPECT_EQ(slurp(path("bar.nc")),
              "(Volmarin)\nG21\nG90\nG17\nG94\nG1 X0.000 Y0.000 F300\nG1 X240.000 Y190.000\nG1 X360.000 Y190.000\n"
              "G1 X360.000 Y210.000\nG1 X240.000 Y210.000\nG1 X240.000 Y190.000\nG1 X0.000 Y0.000\n");
    EXPECT_EQ(r.out,
              "Vneseno: bar.dxf  (120.0 x 20.0 mm, 1 konturi)\nDolzina na rez: 892 mm\nProceneto vreme: ~3:01\n"
              "G-kodot e zacuvan: " +
                  path("bar.nc").string() + "\n");
    EXPECT_EQ(r.err, "");
    // The temporary name beside the output must be gone once the run has succeeded.
    EXPECT_FALSE(fs::exists(path("bar.nc.tmp")));
}

TEST_F(Cli, SameBytesAsTheWorkbenchExport) {
    const std::string svg = DATA + "/o_and_square.svg";
    // The leading spaces, the blank line and the carriage return are deliberate: the same raw text
    // goes into the settings below, so both routes have to tidy it in the same way.
    spit(path("start.txt"), "  M3 S1000\n\n");
    spit(path("end.txt"), "M5\r\n");
    CutSettings s;
    struct Row {
        const char* name;
        std::vector<std::string> args;
        CutSettings settings;
        // Empty means that the drawing is placed by place_new instead of at a given point.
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
    // A row states one job twice, as arguments and as settings, and the two must be changed
    // together. The second row mixes the "--mode=top" form with the two-argument form, so both
    // ways of passing a value are exercised.
    const Row rows[] = {
        {"defaults", {svg}, s, std::nullopt},
        {"every cut option",
         {svg, "--kerf", "0.5", "--mode=top", "--margin", "5", "--start", "10,20", "--no-return", "--dwell", "2",
          "--feed", "450", "--start-code", path("start.txt").string(), "--end-code", path("end.txt").string()},
         tuned,
         std::nullopt},
        {"area and two drawings",
         {svg, DATA + "/bar.dxf", "--area", "200,100", "--mode", "bottom"},
         small,
         std::nullopt},
        {"placed at a point", {svg, "--at", "5,7.5"}, s, Point{5, 7.5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = row.args;
        args.insert(args.end(), {"-o", path("out.nc").string()});
        const Outcome r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        std::vector<std::string> drawings;
        // Drawings are recognised by their ending and kept in argument order. An option value
        // ending in .svg or .dxf would be mistaken for one, so new rows must avoid that.
        for (const std::string& a : row.args) {
            if (a.ends_with(".svg") || a.ends_with(".dxf")) drawings.push_back(a);
        }
        const std::string want = workbench_file(drawings, row.settings, row.at ? &*row.at : nullptr);
        EXPECT_EQ(slurp(path("out.nc")), want);
        // These two checks look at the reference text; the equality above carries them over to the
        // program's file.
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
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix. The expected text stops before the length figure, which leaves that number free.
    EXPECT_EQ(to_stdout.err.rfind(
                  "Vneseno: o_and_square.svg  (80.0 x 30.0 mm, 3 konturi)\n"
                  "  Ignorirani 1 otvoreni linii (oznaki, krstinja) - zicata ne moze da gi sece bez da go presece "
                  "materijalot.\nDolzina na rez: ",
                  0),
              0u)
        << to_stdout.err;
    EXPECT_NE(to_stdout.err.find("\nProceneto vreme: ~"), std::string::npos);
    EXPECT_EQ(to_stdout.err.find("G-kodot e zacuvan"), std::string::npos);
}

// Exit code 2 stands for a command line that is refused, and 1 for a job that fails later, on a
// file that cannot be read, a drawing with nothing to cut or an empty plan.
TEST_F(Cli, FailuresExitNonZeroAndLeaveTheOldFileAlone) {
    const std::string svg = DATA + "/o_and_square.svg";
    // The two escaped bytes are one non-ASCII letter in UTF-8. The file serves twice: as start
    // code that must be refused, and, through its .txt ending, as a drawing of an unsupported
    // kind.
    spit(path("umlaut.txt"), "M3 (\xc5\xbe)\n");
    // On Linux a folder can be opened for reading and fails at the first read, so these rows reach
    // the read error and not the open error.
    fs::create_directory(path("codes"));
    const std::string folder = path("codes").string();
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    const std::string out = path("keep.nc").string();
    // Ranges are tested on the rounded value: a kerf of 10.006 becomes 10.01 and is refused, while
    // 10.004, used in the rounding test further down, becomes 10 and passes. In the last row the
    // name after "--" and "-o" counts as a drawing, so no output is left.
    const Row rows[] = {
        {"not a number", {svg, "--kerf", "x", "-o", out}, 2, "--kerf: ocekuvam broj"},
        {"unknown option", {svg, "--bogus", "-o", out}, 2, "Nepoznata opcija: --bogus"},
        {"value missing", {svg, "-o", out, "--feed"}, 2, "--feed: nedostasuva vrednost"},
        {"feed of zero", {svg, "--feed", "0", "-o", out}, 2, "--feed: vrednosta mora da bide od 1 do 10000"},
        {"bad mode", {svg, "--mode", "left", "-o", out}, 2, "--mode"},
        {"bad pair", {svg, "--start", "10", "-o", out}, 2, "--start: ocekuvam X,Y"},
        {"no output", {svg}, 2, "-o IZLEZ.nc"},
        {"no drawing", {"-o", out}, 2, "Nema crtez"},
        {"missing file", {DATA + "/nothere.svg", "-o", out}, 1, "Ne mozam da go otvoram fajlot:\n"},
        {"not a drawing", {path("umlaut.txt").string(), "-o", out}, 1, "Podrzani se samo SVG i DXF fajlovi."},
        {"no contours", {DATA + "/nothing.svg", "-o", out}, 1, "Vo fajlot nema linii za secenje:\n"},
        {"kerf eats everything: empty plan",
         {DATA + "/speck.svg", "--kerf", "-10", "-o", out},
         1,
         "Nema sto da se izveze."},
        {"kerf above its field",
         {svg, "--kerf", "11", "-o", out},
         2,
         "--kerf: vrednosta mora da bide od -10.00 do 10.00"},
        {"kerf below its field",
         {svg, "--kerf", "-100", "-o", out},
         2,
         "--kerf: vrednosta mora da bide od -10.00 do 10.00"},
        {"kerf rounding out of its field", {svg, "--kerf=10.006", "-o", out}, 2, "--kerf: vrednosta mora da bide od"},
        {"area narrower than its field",
         {svg, "--area", "5,400", "-o", out},
         2,
         "--area W: vrednosta mora da bide od 10 do 10000"},
        {"area taller than its field",
         {svg, "--area", "600,10001", "-o", out},
         2,
         "--area H: vrednosta mora da bide od 10 do 10000"},
        {"start outside its field",
         {svg, "--start", "0,-10000.01", "-o", out},
         2,
         "--start Y: vrednosta mora da bide od -10000.00 do 10000.00"},
        {"dwell over its field",
         {svg, "--dwell", "121", "-o", out},
         2,
         "--dwell: vrednosta mora da bide od 0.0 do 120.0"},
        {"negative margin", {svg, "--margin", "-1", "-o", out}, 2, "--margin: vrednosta mora da bide od 0.0 do 1000.0"},
        {"non-ASCII start code", {svg, "--start-code", path("umlaut.txt").string(), "-o", out}, 1, "ASCII"},
        {"unreadable code file", {svg, "--end-code", path("none.txt").string(), "-o", out}, 1, "none.txt"},
        {"start code is a folder",
         {svg, "--start-code", folder, "-o", out},
         1,
         "Ne mozam da go procitam fajlot so G-kod:\n" + folder + " (Is a directory)"},
        {"end code is a folder",
         {svg, "--end-code", folder, "-o", out},
         1,
         "Ne mozam da go procitam fajlot so G-kod:\n" + folder + " (Is a directory)"},
        {"a drawing named like an option, before --", {"-a.dxf", "-o", out}, 2, "Nepoznata opcija: -a.dxf"},
        {"-o after -- is a drawing", {svg, "--", "-o", out}, 2, "Nedostasuva izlezen fajl"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Written afresh for each row, so damage done by one row cannot make the next one fail or
        // pass. Rows without a usable -o are held to the same rule.
        spit(out, "old\n");
        const Outcome r = run(row.args);
        EXPECT_EQ(r.code, row.code);
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
        EXPECT_EQ(slurp(out), "old\n");
    }
}

// After "--" every argument is a drawing, one named like an option too.
TEST_F(Cli, DoubleDashEndsTheOptions) {
    // The copy has to be named by a relative path, because an absolute one would not begin with a
    // dash. That is why the second run below is started inside the test's folder.
    fs::copy_file(DATA + "/bar.dxf", path("-a.dxf"));
    const Outcome plain = run({DATA + "/bar.dxf", "-o", "-"});
    const Outcome dashed = run({"-o", "-", "--", "-a.dxf"}, dir_);
    ASSERT_EQ(dashed.code, 0) << dashed.err;
    // Equal bytes under two file names also show that the drawing's name does not get into the
    // G-code.
    EXPECT_EQ(dashed.out, plain.out);
    EXPECT_EQ(dashed.err.rfind("Vneseno: -a.dxf  (120.0 x 20.0 mm, 1 konturi)\n", 0), 0u) << dashed.err;
}

// -o naming a device writes through it, and the node stays the device it was; a full device
// fails with the system's reason.
TEST_F(Cli, OutputDeviceIsWrittenThroughAndStaysADevice) {
    struct Row {
        const char* name;
        unsigned minor;
        int code;
        const char* reason;
    };
    // On Linux, character devices with major number 1 and minors 3 and 7 are the null and full
    // devices. Private nodes in the test's folder stand in for those under /dev, so a program that
    // replaced its output would spoil only the copy.
    const Row rows[] = {{"null", 3, 0, nullptr}, {"full", 7, 1, "No space left on device"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string node = path(row.name).string();
        // Making a device node usually needs extra privileges, so a refusal skips the test instead
        // of failing it.
        if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, row.minor)) != 0)
            GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
        const Outcome r = run({DATA + "/bar.dxf", "-o", node});
        EXPECT_EQ(r.code, row.code) << r.err;
        if (row.reason) {
            EXPECT_EQ(r.err, "volmarin-gcode: Ne mozam da go zapisam G-kodot:\n" + node + " (" + row.reason + ")\n");
        } else {
            EXPECT_NE(r.out.find("G-kodot e zacuvan: " + node + "\n"), std::string::npos) << r.out;
        }
        struct stat st {};
        // lstat does not follow links, so a regular file or a link put in the node's place would
        // show up in the type check. st_rdev then tells that the node still names the same device.
        ASSERT_EQ(::lstat(node.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(st.st_rdev, makedev(1, row.minor));
        EXPECT_FALSE(fs::exists(node + ".tmp"));
    }
}

// A link named by -o stays and its target gets the G-code; a read-only file or a missing folder
// fails with the reason and leaves everything as it was.
TEST_F(Cli, OutputThroughALinkOrOntoAFileThatCannotBeWritten) {
    // The bytes expected behind the link come from a run to standard output. The check that they
    // are not empty keeps two empty results from counting as a match at the end.
    const std::string job = run({DATA + "/bar.dxf", "-o", "-"}).out;
    ASSERT_FALSE(job.empty());
    spit(path("target.nc"), "old\n");
    // The target is relative and is resolved from the link's own folder, not from the directory
    // the program runs in.
    fs::create_symlink("target.nc", path("link.nc"));
    spit(path("ro.nc"), "old\n");
    fs::permissions(path("ro.nc"), fs::perms(0444));
    struct Row {
        const char* name;
        std::string output;
        std::string reason;  // empty when the write goes through
    };
    // The reason for the read-only file is the program's own wording, while the one for the
    // missing folder is the system's error text.
    const Row rows[] = {
        {"link", path("link.nc").string(), ""},
        {"read-only file", path("ro.nc").string(), "fajlot e samo za citanje"},
        {"missing folder", path("nema/job.nc").string(), "No such file or directory"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome r = run({DATA + "/bar.dxf", "-o", row.output});
        if (row.reason.empty()) {
            EXPECT_EQ(r.code, 0) << r.err;
        } else {
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.err,
                      "volmarin-gcode: Ne mozam da go zapisam G-kodot:\n" + row.output + " (" + row.reason + ")\n");
        }
    }
    EXPECT_TRUE(fs::is_symlink(path("link.nc")));
    EXPECT_EQ(slurp(path("target.nc")), job);
    EXPECT_EQ(slurp(path("ro.nc")), "old\n");
    // A failed write must not create the folder that was absent.
    EXPECT_FALSE(fs::exists(path("nema")));
    EXPECT_FALSE(fs::exists(path("target.nc.tmp")));
}

// --from writes what is left of the job after the path point nearest to X,Y: the job's own lines
// after that point, behind its header and start code and the move to the point, without a dwell.
TEST_F(Cli, FromWritesTheRestOfTheJob) {
    spit(path("start.txt"), "M3 S1000\n");
    spit(path("end.txt"), "M5\n");
    // The start and end code must appear in the shortened job, while the 2.5 s dwell must leave no
    // line in it.
    const std::vector<std::string> codes{
        "--dwell", "2.5", "--start-code", path("start.txt").string(), "--end-code", path("end.txt").string()};
    struct Row {
        const char* name;
        std::string from;
        std::vector<std::string> options;
        std::string expected;
        std::string told;
    };
    // The point (300,185) is nearest to (300,190), 5 mm away. By then 306.1 + 60 = 366.1 of 892.2
    // mm are done, which is 41 %, and 526 mm remain. For (239.6,205) the nearest point is
    // (240,205), 0.40 mm away, after 306.1 + 120 + 20 + 120 + 5 = 571.1 mm, or 64 %, with 321 mm
    // left. The larger distance brings a warning, the smaller one a plain note.
    const Row rows[] = {
        {"on the bottom, 5 mm below it",
         "300,185",
         {},
         "(Volmarin)\nG21\nG90\nG17\nG94\nG1 X300.000 Y190.000 F300\nG1 X360.000 Y190.000\nG1 X360.000 Y210.000\n"
         "G1 X240.000 Y210.000\nG1 X240.000 Y190.000\nG1 X0.000 Y0.000\n",
         "Prodolzuva od X300 Y190 (41 % od patot)\n"
         "⚠ Zicata e 5.00 mm od patot i do nego kje sece pravo niz stiroporot!\nOstatok: 526 mm, ~1:47\n"},
        {"on the last side, with codes and a dwell", "239.6,205", codes,
         "(Volmarin)\nG21\nG90\nG17\nG94\nM3 S1000\nG1 X240.000 Y205.000 F300\nG1 X240.000 Y190.000\n"
         "G1 X0.000 Y0.000\nM5\n",
         "Prodolzuva od X240 Y205 (64 % od patot)\nZicata e 0.40 mm od patot\nOstatok: 321 mm, ~1:05\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args{DATA + "/bar.dxf", "--from", row.from, "-o", path("rest.nc").string()};
        args.insert(args.end(), row.options.begin(), row.options.end());
        const Outcome r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string rest = slurp(path("rest.nc"));
        EXPECT_EQ(rest, row.expected);
        EXPECT_NE(r.out.find(row.told), std::string::npos) << r.out;

        // The same lines as the whole job's after the point's edge.
        std::vector<std::string> full_args{DATA + "/bar.dxf", "-o", path("full.nc").string()};
        full_args.insert(full_args.end(), row.options.begin(), row.options.end());
        ASSERT_EQ(run(full_args).code, 0);
        const std::string full = slurp(path("full.nc"));
        // The first move is the one that carries the feed, so what follows " F300\n", six
        // characters long, is the untouched remainder of the job. It must equal the tail of the
        // full file, and the text before the first "G1 " must equal the full file's beginning.
        const std::string after_move = rest.substr(rest.find(" F300\n") + 6);
        EXPECT_EQ(full.substr(full.size() - after_move.size()), after_move);
        EXPECT_EQ(full.substr(0, rest.find("G1 ")), rest.substr(0, rest.find("G1 ")));
    }
    const Outcome bad = run({DATA + "/bar.dxf", "--from", "300", "-o", "-"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("--from: ocekuvam X,Y, a dobiv \"300\""), std::string::npos) << bad.err;
}

TEST_F(Cli, HelpListsTheOptions) {
    const Outcome r = run({"--help"});
    EXPECT_EQ(r.code, 0);
    for (const char* opt : {"--kerf", "--feed", "--dwell", "--start", "--mode", "--margin", "--no-return",
                            "--start-code", "--end-code", "--area", "--at", "--from X,Y", "-o -"}) {
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
    }
    // The ranges are read from the field definitions themselves, so changing a bound without the
    // help text following it fails here, and a number added to the table is covered without a new
    // row.
    for (const CutNumber& n : CUT_NUMBERS)
        EXPECT_NE(r.out.find(n.field->range_text()), std::string::npos) << n.field->key;
    EXPECT_NE(r.out.find("--kerf MM           sirina na rezot, so znak, od -10.00 do 10.00 (0)\n"), std::string::npos);
    EXPECT_NE(r.out.find("--area W,H          rabotna povrsina vo mm, W i H od 10 do 10000 (600,400)"),
              std::string::npos);
    EXPECT_NE(r.out.find("--feed-override P   brzinata vo % od programiranata, od 10 do 200 (100)\n"),
              std::string::npos);
}

// An option's value is rounded as the window's field rounds it: each pair of option lists
// gives the same bytes, and the control shows that the rounded digit reaches the G-code.
TEST_F(Cli, NumbersAreRoundedAsTheirFieldRoundsThem) {
    const std::string svg = DATA + "/o_and_square.svg";
    struct Row {
        const char* name;
        std::vector<std::string> given;
        std::vector<std::string> rounded;
        std::vector<std::string> control;  // one step of the field away: other bytes
    };
    // 0.125 is exact in binary and thus a true tie: rounding half to even would give 0.12, which
    // is the control, and the test would fail. 10.004 lies above the kerf limit but rounds to 10
    // and is accepted. Area sides go to whole millimetres, so 200.4,99.6 becomes 200,100.
    const Row rows[] = {
        {"kerf up", {"--kerf", "0.126"}, {"--kerf", "0.13"}, {"--kerf", "0.12"}},
        {"kerf half away from zero", {"--kerf", "0.125"}, {"--kerf", "0.13"}, {"--kerf", "0.12"}},
        {"kerf negative", {"--kerf=-0.126"}, {"--kerf", "-0.13"}, {"--kerf", "-0.12"}},
        {"kerf at the end of its field", {"--kerf", "10.004"}, {"--kerf", "10"}, {"--kerf", "9.99"}},
        {"start", {"--start", "10.004,20.006"}, {"--start", "10,20.01"}, {"--start", "10.01,20.01"}},
        {"area", {"--area", "200.4,99.6"}, {"--area", "200,100"}, {"--area", "201,100"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string out[3];
        const std::vector<std::string>* lists[3] = {&row.given, &row.rounded, &row.control};
        for (int i = 0; i < 3; ++i) {
            std::vector<std::string> args{svg};
            args.insert(args.end(), lists[i]->begin(), lists[i]->end());
            args.insert(args.end(), {"-o", "-"});
            const Outcome r = run(args);
            ASSERT_EQ(r.code, 0) << r.err;
            out[i] = r.out;
        }
        EXPECT_EQ(out[0], out[1]);
        // Without a control that differs, equal output could merely mean that the G-code ignores
        // the digit in question.
        EXPECT_NE(out[0], out[2]);
    }
}

// A project's kerf and the same kerf given as an option go through one field.
TEST_F(Cli, ProjectKerfAndOptionKerfAgree) {
    // Writes a project with a 60 x 40 outline around a 20 x 20 inner square and returns its path.
    // The text in cut is pasted unchecked between the braces of the "cut" object, so it has to be
    // valid JSON members.
    const auto project = [&](const std::string& name, const std::string& cut) {
        spit(path(name),
             R"({"objects":[{"name":"okvir","base":[[[0,0],[60,0],[60,40],[0,40],[0,0]],)"
             R"([[10,10],[30,10],[30,30],[10,30],[10,10]]],"x":50,"y":30,"sx":1,"sy":1,"rot":0,"text":null}],)"
             R"("cut":{)" +
                 cut + "}}");
        return path(name).string();
    };
    // This project sets no kerf, so in the runs that use it the value comes from the option or
    // from the default.
    const std::string bare = project("bare.vmp", R"("mode":"auto")");
    struct Row {
        const char* project_kerf;
        const char* option;
        const char* field_value;
    };
    // The last row shows where the two routes differ: a project's 12.345 is brought down to the
    // limit of 10, whereas an option above 10 is refused with exit code 2. The option column
    // therefore holds 10.
    const Row rows[] = {{"0.126", "0.126", "0.13"}, {"-0.126", "-0.126", "-0.13"}, {"12.345", "10", "10"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.project_kerf);
        const Outcome from_project =
            run({project("kerf.vmp", std::string(R"("kerf":)") + row.project_kerf), "-o", "-"});
        const Outcome from_option = run({bare, "--kerf", row.option, "-o", "-"});
        const Outcome rounded = run({bare, "--kerf", row.field_value, "-o", "-"});
        const Outcome none = run({bare, "-o", "-"});
        ASSERT_EQ(from_project.code, 0) << from_project.err;
        ASSERT_EQ(from_option.code, 0) << from_option.err;
        EXPECT_EQ(from_project.out, from_option.out);
        EXPECT_EQ(from_project.out, rounded.out);
        // Shows that the project's kerf reaches the G-code at all; if it were ignored, the run
        // without a kerf would give the same bytes.
        EXPECT_NE(from_project.out, none.out);
    }
}
