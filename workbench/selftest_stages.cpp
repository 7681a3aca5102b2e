/*
 * Exercises import, text, project saving, image tracing, planning and the simulated machine on
 * small inputs made here. Results pass between the stages through SelftestRun, so their order
 * matters: make_scratch sets the folder that the file stages write into, svg_import leaves the
 * drawing that inserted_drawing reads, text_contours leaves the contours for planning, and
 * inserted_drawing leaves the contours and record for project_round_trip. Some stages just report
 * a count and fail only if the called code throws; others compare the result with a known one and
 * throw SelftestFailure.
 */
#include "selftest_stages.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSerialPortInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

#include "cut_object.h"
#include "gcode.h"
#include "image_trace.h"
#include "import.h"
#include "json_reader.h"
#include "kerf.h"
#include "object_record.h"
#include "planner.h"
#include "sim_grbl.h"
#include "text_parts.h"
#include "text_tool.h"

namespace workbench {

using geometry::Polys;
using nlohmann::ordered_json;

namespace {

constexpr char TEST_SVG[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100mm\" height=\"50mm\" viewBox=\"0 0 100 50\">\n"
    "  <rect x=\"0\" y=\"0\" width=\"100\" height=\"50\"/>\n"
    "  <circle cx=\"50\" cy=\"25\" r=\"10\"/>\n"
    "</svg>\n";

constexpr double ROUND_TRIP_TOL = 0.001;  // mm

std::string in_scratch(const SelftestRun& run, const char* name) { return (run.scratch + "/" + name).toStdString(); }

void write_file(const std::string& path, const QByteArray& content) {
    QFile f(QString::fromStdString(path));
    // Opened without text mode, so the bytes reach the disk unchanged; the size comparison and the
    // flush catch a write that was cut short.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size() || !f.flush())
        throw std::runtime_error("Fajlot ne moze da se zapise: " + path + " (" + f.errorString().toStdString() + ")");
}

// Overrides two fields in a copy of the defaults, so the other parameters keep their default
// values.
ordered_json text_record(const std::string& text, bool base) {
    ordered_json p = sources::DEFAULT_PARAMS;
    p["text"] = text;
    p["base"] = base;
    return p;
}

// The drawing moved so that its bounding box starts at (0, 0).
Polys at_origin(Polys polys) {
    // The box is taken once, before any point moves. A drawing from (10, 5) to (30, 9) ends up
    // from (0, 0) to (20, 4).
    const geometry::Box b = geometry::bbox(polys);
    for (geometry::Polyline& line : polys)
        for (geometry::Point& pt : line) pt = {pt.x - b.min_x, pt.y - b.min_y};
    return polys;
}

// Each contour becomes an array of [x, y] pairs; a single line from (0, 0) to (1, 0) gives [[[0.0,
// 0.0], [1.0, 0.0]]].
ordered_json polys_json(const Polys& polys) {
    ordered_json out = ordered_json::array();
    for (const geometry::Polyline& line : polys) {
        ordered_json pts = ordered_json::array();
        for (const geometry::Point& pt : line) pts.push_back({pt.x, pt.y});
        out.push_back(std::move(pts));
    }
    return out;
}

bool same_box(const geometry::Box& a, const geometry::Box& b) {
    return std::abs(a.min_x - b.min_x) <= ROUND_TRIP_TOL && std::abs(a.min_y - b.min_y) <= ROUND_TRIP_TOL &&
           std::abs(a.max_x - b.max_x) <= ROUND_TRIP_TOL && std::abs(a.max_y - b.max_y) <= ROUND_TRIP_TOL;
}

// A black ring: its outer and its inner edge are the two contours a trace must find.
QImage ring_image() {
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QRect(20, 20, 160, 160));
    painter.setBrush(Qt::white);
    // Both circles are centred on (100, 100), with radii 80 and 30, which leaves a black band 50
    // pixels wide.
    painter.drawEllipse(QRect(70, 70, 60, 60));
    painter.end();
    return image;
}

std::size_t traced_contours(const QImage& image, const std::string& path) {
    // QImage picks the format from the file suffix, so the extension in the path decides which
    // image writer is tested.
    if (!image.save(QString::fromStdString(path))) throw std::runtime_error("Slikata ne moze da se zacuva: " + path);
    const sources::LoadedImage loaded = sources::load_image(QString::fromStdString(path));
    return sources::trace(sources::make_mask(loaded.arr)).size();
}

}  // namespace

void make_scratch(SelftestRun& run) {
    QTemporaryDir dir;
    if (!dir.isValid())
        throw std::runtime_error("Privremenata papka ne moze da se napravi: " + dir.errorString().toStdString());
    // Without this the folder would be deleted when dir goes out of scope at the end of this
    // function, before the next stages write into it.
    dir.setAutoRemove(false);
    run.scratch = dir.path();
}

void svg_import(SelftestRun& run) {
    const std::string path = in_scratch(run, "t.svg");
    write_file(path, TEST_SVG);
    run.lines.push_back("svg konturi: " + std::to_string(geometry::load_file(path).size()));
}

void dxf_import(SelftestRun& run) {
    const std::string path = in_scratch(run, "t.dxf");
    write_test_dxf(path);
    run.lines.push_back("dxf konturi: " + std::to_string(geometry::load_file(path).size()));
}

void text_contours(SelftestRun& run) {
    const ordered_json p = text_record("ТЕКСТ ABC", true);
    run.text = sources::make_text_polys(p);
    run.lines.push_back("tekst konturi: " + std::to_string(run.text.size()));
    // The letters come from a separate record with the base off; run.text keeps the contours with
    // the beam for the planning stage.
    const auto letters = sources::split_parts(text_record("ТЕКСТ ABC", false), "letters");
    run.lines.push_back("delovi na bukvi: " + std::to_string(letters.size()));
}

void inserted_drawing(SelftestRun& run) {
    const Polys drawing = at_origin(geometry::load_file(in_scratch(run, "t.svg")));
    ordered_json p = text_record("I \uE000 you", true);
    // The same private-use character stands in the text and is the key here, which ties the
    // drawing to its place. Braced pairs that begin with a string become JSON objects, so this is
    // an object of one entry holding "name" and "polys".
    p["inserts"] = {{"\uE000", {{"name", "t.svg"}, {"polys", polys_json(drawing)}}}};
    run.inserted = sources::make_text_polys(p);
    run.inserted_record = p;
    Polys closed;
    // Open lines enclose no area, so the pieces are built from the closed contours alone.
    std::copy_if(run.inserted.begin(), run.inserted.end(), std::back_inserter(closed), geometry::is_closed);
    const geometry::geos::Context ctx;
    const std::size_t pieces = geometry::_build_pieces(ctx, closed).size();
    run.lines.push_back("vmetnat znak, parcinja so postament: " + std::to_string(pieces));
    // Letters, drawing and beam must form one connected piece; a drawing that missed the beam
    // would count as a second one. The count is already in the report by now, so a failure shows
    // it too.
    if (pieces != 1) throw SelftestFailure("vmetnatiot znak ne e spoen so postamentot");
}

void project_round_trip(SelftestRun& run) {
    geometry::CutObject text("t", run.inserted);
    text.text = run.inserted_record;
    geometry::CutObject joined("c", text.base);
    joined.parts = std::vector<geometry::CutObject>{text};
    joined.parts_origin = geometry::Point{0.0, 0.0};
    // Mirrored, so that a negative scale goes through saving and loading as well.
    joined.sy = -1.0;

    const std::string saved = obj_to_dict(joined).dump();
    const geometry::CutObject back = obj_from_dict(parse_json_bounded(saved));
    // The parts and the text are tested before they are dereferenced, so a project that lost them
    // counts as different instead of crashing. A missing "text" key reads as an empty string and
    // fails the comparison in the same way.
    const bool same =
        same_box(geometry::bbox(back.world()), geometry::bbox(joined.world())) && back.parts &&
        back.parts->size() == 1 && back.parts->front().text &&
        back.parts->front().text->value("text", std::string()) == run.inserted_record.at("text").get<std::string>();
    if (!same) throw SelftestFailure("proektot ne se vcituva isto kako sto e zacuvan");
    run.lines.push_back("proekt zacuvaj/otvori: OK");
}

void image_tracing(SelftestRun& run) {
    const QImage image = ring_image();
    for (const char* ext : {"png", "jpg"}) {
        const std::size_t n = traced_contours(image, in_scratch(run, (std::string("slika.") + ext).c_str()));
        run.lines.push_back(std::string("slika ") + ext + ": " + std::to_string(n) + " konturi");
        // JPEG compression alters the pixels near the edges, yet the trace must still find exactly
        // the outer and the inner contour.
        if (n != 2) throw SelftestFailure("konturata od slikata ne e tocna");
    }
}

void planning(SelftestRun& run) {
    // The kerf is applied once, and both modes plan from the same contours.
    const Polys kerfed = geometry::apply_kerf(run.text, 1.0);
    for (const char* mode : {"auto", "top"}) {
        const geometry::CutPath segs = geometry::plan_path(kerfed, {0.0, 0.0}, true, mode, 10.0);
        const std::size_t n = geometry::make_gcode(segs, 300.0).size();
        run.lines.push_back(std::string("pat ") + mode + ": " + std::to_string(n) + " linii G-kod");
    }
}

// The list is ignored, so a computer without serial ports passes; the stage shows that the query
// itself works.
void serial_ports(SelftestRun&) { (void)QSerialPortInfo::availablePorts(); }

void simulated_machine(SelftestRun& run) {
    machine::SimSerial sim(1000.0);
    sim.write("G10 L20 P1 X0 Y0\nG1 X50 Y20 F600\n");
    // Takes the replies to the G-code out of the way before the status query. At least one byte is
    // requested even when nothing is waiting, and the loop ends after 50 reads whatever they
    // return.
    for (int i = 0; i < 50; ++i) sim.read(std::max<std::size_t>(sim.in_waiting(), 1));
    sim.write("?");
    const std::string status = sim.read(200);
    // Zeroing the position and then moving to X50 Y20 must end at exactly these coordinates;
    // "Idle" shows that the move has finished.
    if (status.find("Idle|MPos:50.000,20.000") == std::string::npos)
        throw SelftestFailure("virtuelna masina: " + status);
    run.lines.push_back("virtuelna masina: OK");
}

}  // namespace workbench
