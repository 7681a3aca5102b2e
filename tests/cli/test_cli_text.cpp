// volmarin-gcode with texts and basic shapes: set and cut as the text and shape dialogs make
// them, placed and planned with the rest, with clear usage errors.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "../sources/text_gui_env.h"
#include "cut_job.h"
#include "kerf.h"
#include "shapes.h"
#include "text_tool.h"

namespace {

using geometry::Point;
using geometry::Polyline;
using geometry::Polys;
using nlohmann::ordered_json;

// Runs volmarin-gcode with text and shape options and checks its output against objects built in
// the test process with the same parameters as the dialogs. text_object and the shape functions
// make the objects, expected_cut places them and turns them into contours and G-code, and run_cli
// supplies the program's side. The sign test also reads the G-code back as points, to check that
// the wire really follows the outlines. Other tests cover usage errors and running without a
// display.
struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// The environment is a parameter so that a test can take away or name a display platform for the
// child process alone. A crash is reported as code -1.
Outcome run_cli(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(VOLMARIN_GCODE_EXE, args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString(),
            p.readAllStandardError().toStdString()};
}

std::string slurp(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// The placed world contours of the objects and what the workbench would cut for them.
struct Expected {
    Polys contours;
    std::string gcode;
};

// The objects are taken by value because place_new changes them; the caller's list keeps its
// unplaced objects. Apart from the kerf, the settings are the defaults, as in a run without other
// cut options. The contours are returned too, so that a test can examine the shape and not only
// the text of the file.
Expected expected_cut(std::vector<geometry::CutObject> objects, double kerf) {
    geometry::CutSettings cut;
    cut.kerf = kerf;
    for (auto& obj : objects) geometry::place_new(obj, cut.area_w, cut.area_h);
    Expected e;
    e.contours = geometry::cut_contours(objects, cut.kerf, [](const std::string&) {});
    e.gcode = geometry::gcode_file_text(geometry::cut_gcode(geometry::plan_cut(e.contours, cut), cut));
    return e;
}

geometry::CutObject text_object(const ordered_json& p) {
    geometry::CutObject obj(sources::_text_name(p), sources::make_text_polys(p));
    // The parameters stay with the object, as text that was set from them, and not only the
    // finished contours.
    obj.text = p;
    return obj;
}

// Every point the wire passes, from the G1 moves of the file.
Polyline wire_points(const std::string& gcode) {
    Polyline pts;
    std::istringstream in(gcode);
    std::string line;
    while (std::getline(in, line)) {
        // Only lines that begin with "G1 X" count; other commands and rapid moves are skipped.
        if (line.rfind("G1 X", 0) != 0) continue;
        const size_t y = line.find(" Y");
        // For "G1 X12.5 Y3" the " Y" is found at 8, so the four characters from 4 give 12.5 and
        // the rest from 10 gives 3. stod stops at the first character that is not part of the
        // number, so words after Y do no harm.
        pts.push_back({std::stod(line.substr(4, y - 4)), std::stod(line.substr(y + 2))});
    }
    return pts;
}

// The points must be sorted by x. The binary search jumps to the first one at or right of p.x -
// tol, and the loop ends once x exceeds p.x + tol, so only a narrow strip is compared by y. The
// tolerance holds for each axis on its own, a square around p and not a circle.
bool passes(const Polyline& sorted_wire, const Point& p, double tol) {
    auto it = std::lower_bound(sorted_wire.begin(), sorted_wire.end(), p.x - tol,
                               [](const Point& a, double x) { return a.x < x; });
    for (; it != sorted_wire.end() && it->x <= p.x + tol; ++it) {
        if (std::abs(it->y - p.y) <= tol) return true;
    }
    return false;
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder of its
// own.
class CliText : public ::testing::Test {
 protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString out_path() const { return dir.filePath("out.nc"); }
    QTemporaryDir dir;
};

// Two lines set tight enough that the first stands in the second, on a beam: the whole sign is
// one piece, cut once around its outline, with every hole reached from inside it.
TEST_F(CliText, TwoLineSignOnABeamIsCutAsOnePiece) {
    const Outcome r = run_cli(
        {"--text", "HOTEL\\nMOTEL", "--line", "50", "--base", "--align", "center", "--kerf", "1", "-o", out_path()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Vneseno: Tekst: HOTEL MOTEL  ("), std::string::npos) << r.out;

    ordered_json p = sources::DEFAULT_PARAMS;
    p["text"] = "HOTEL\nMOTEL";
    p["line"] = 50.0;
    p["base"] = true;
    // Index 1 is the counterpart of "center" on the command line.
    p["align"] = 1;
    const Expected want = expected_cut({text_object(p)}, 1.0);
    const std::string gcode = slurp(out_path());
    EXPECT_EQ(gcode, want.gcode);

    const geometry::geos::Context ctx;
    const std::vector<geometry::Piece> pieces = geometry::_build_pieces(ctx, want.contours);
    // Must stop the test on failure, because the first piece is indexed right below.
    ASSERT_EQ(pieces.size(), 1u) << "letters and beam should be one piece";
    ASSERT_GE(pieces[0].holes.size(), 2u);  // the two O counters at least
    Polyline wire = wire_points(gcode);
    // Sorting gives up the cutting order, which passes does not need; the check is only whether
    // each corner is visited at some time.
    std::sort(wire.begin(), wire.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
    // True when every point of the ring has a wire point within 0.002 on both axes, so the
    // coordinates need not agree to the last digit.
    const auto reached = [&](const Polyline& ring) {
        return std::all_of(ring.begin(), ring.end(), [&](const Point& pt) { return passes(wire, pt, 0.002); });
    };
    EXPECT_TRUE(reached(pieces[0].outer));
    for (size_t i = 0; i < pieces[0].holes.size(); ++i) EXPECT_TRUE(reached(pieces[0].holes[i])) << "hole " << i;
}

TEST_F(CliText, TextAndShapeOptionsTakeTheDialogsSettings) {
    const Outcome r =
        run_cli({"--text",    "Ab♥", "--font",      "DejaVu Serif", "--no-bold", "--italic", "--height", "40.04",
                 "--spacing", "-2",  "--sym-scale", "150",          "--shape",   "rect",     "--shape",  "ellipse",
                 "--shape-w", "80",  "--shape-h",   "30",           "--shape-r", "5",        "-o",       out_path()});
    ASSERT_EQ(r.code, 0) << r.err;
    ordered_json p = sources::DEFAULT_PARAMS;
    p["text"] = "Ab♥";
    p["family"] = "DejaVu Serif";
    p["bold"] = false;
    p["italic"] = true;
    p["height"] = 40.0;  // one decimal, as the field holds it
    p["spacing"] = -2.0;
    p["sym_scale"] = 150.0;
    const ordered_json rect = sources::shape_params("rect", 80, 30, 5);
    const ordered_json ellipse = sources::shape_params("ellipse", 80, 30, 5);
    // Text first, then the shapes in the order of their options; both the printed lines and the
    // placing depend on this order.
    std::vector<geometry::CutObject> objects{
        text_object(p),
        geometry::CutObject(sources::shape_name(rect), sources::make_shape_polys(rect)),
        geometry::CutObject(sources::shape_name(ellipse), sources::make_shape_polys(ellipse)),
    };
    std::string lines;
    for (const auto& o : objects) lines += geometry::imported_line(o.name, o.size(), o.base.size()) + "\n";
    // Compares the start of the output, so these lines must come first and in this order, while
    // whatever follows is left open. Output that is too short simply compares unequal.
    EXPECT_EQ(r.out.substr(0, lines.size()), lines);
    // The expected lines come from a library function, so one of them is also fixed here as
    // literal text; a change of wording there would otherwise go unnoticed.
    EXPECT_NE(lines.find("Vneseno: Pravoagolnik 80 x 30  (80.0 x 30.0 mm, 1 konturi)"), std::string::npos);
    EXPECT_EQ(slurp(out_path()), expected_cut(objects, 0.0).gcode);
}

TEST_F(CliText, WrongOptionsAreUsageErrors) {
    struct Case {
        QStringList args;
        std::string message;
    };
    // Several values lie just outside their range: 401 over 400, 19 under 20, -500.1 under -500.
    // The shape width 0.04 lies below the smallest width, 0.1. The last row is only blanks, a tab
    // and a typed line break, which leave no contour to cut.
    const std::vector<Case> cases{
        {{"--text", "A", "--align", "middle"}, "--align: ocekuvam left, center ili right, a dobiv \"middle\""},
        {{"--text", "A", "--height", "0"}, "--height: vrednosta mora da bide od 1.0 do 5000.0, a dobiv 0"},
        {{"--text", "A", "--line", "401"}, "--line: vrednosta mora da bide od 50 do 400"},
        {{"--text", "A", "--sym-scale", "19"}, "--sym-scale: vrednosta mora da bide od 20 do 400"},
        {{"--text", "A", "--base-margin", "-500.1"}, "--base-margin: vrednosta mora da bide od -500.0 do 2000.0"},
        {{"--text", "A", "--spacing", "wide"}, "--spacing: ocekuvam broj, a dobiv \"wide\""},
        {{"--shape", "triangle"}, "--shape: ocekuvam rect ili ellipse, a dobiv \"triangle\""},
        {{"--shape", "rect", "--shape-w", "0.04"}, "--shape-w: vrednosta mora da bide od 0.1 do 10000.0"},
        {{"--text", "  \\n \t "}, "tekstot nema nitu edna kontura"},
    };
    for (const Case& c : cases) {
        // Names the arguments of the current case in a failure, since all cases run in one loop.
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QStringList args = c.args;
        args << "-o" << out_path();
        const Outcome r = run_cli(args);
        EXPECT_EQ(r.code, 2);
        // A search and not a full comparison, so a row may give just the start of a longer
        // message.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // All cases use the same output path, so a file written by one would make the later ones
        // fail here too.
        EXPECT_FALSE(QFile::exists(out_path()));
    }
}

// With no display named the program picks the offscreen platform itself; a platform that is
// named is left as it is.
TEST_F(CliText, WithoutADisplayTheTextIsDrawnOffscreen) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // All three have to go: the tests themselves may run with a display or a named platform, which
    // the child would inherit.
    for (const char* var : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(var);
    const Outcome r = run_cli({"--text", "OK", "-o", out_path()}, env);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Vneseno: Tekst: OK"), std::string::npos);
    // A platform Qt does not have: the run must fail and repeat the name, which shows that the
    // program did not replace it with offscreen.
    env.insert("QT_QPA_PLATFORM", "no-such-platform");
    const Outcome named = run_cli({"--text", "OK", "-o", dir.filePath("named.nc")}, env);
    EXPECT_NE(named.code, 0);
    EXPECT_NE(named.err.find("no-such-platform"), std::string::npos) << named.err;
    // Shapes alone need no platform at all.
    const Outcome shape = run_cli({"--shape", "ellipse", "-o", dir.filePath("shape.nc")}, env);
    // The environment still names the impossible platform, so this run would fail like the one
    // before if shapes started the graphical side of Qt.
    EXPECT_EQ(shape.code, 0) << shape.err;
    EXPECT_NE(shape.out.find("Vneseno: Elipsa 100 x 50  (100.0 x 50.0 mm, 1 konturi)"), std::string::npos);
}

}  // namespace
