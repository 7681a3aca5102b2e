// volmarin-gcode: batch cutting without a window. Imports drawings, places them as the
// workbench's open command does, or takes a saved project's objects and cut settings as the
// workbench opens them; compensates the kerf, plans and writes the G-code file exactly as the
// workbench's export does.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cut_job.h"
#include "gcode.h"
#include "image_trace.h"
#include "import.h"
#include "project_file.h"
#include "stream_job.h"

namespace {

using namespace geometry;

constexpr int EXIT_JOB = 1;    // a drawing, a code file, the plan or the output failed
constexpr int EXIT_USAGE = 2;  // a bad option

const char* const USAGE =
    "Upotreba: volmarin-gcode [opcii] CRTEZ... -o IZLEZ.nc\n"
    "          volmarin-gcode [opcii] PROEKT.vmp [CRTEZ...] -o IZLEZ.nc\n"
    "\n"
    "Gi vnesuva SVG / DXF crtezite i slikite (PNG, JPG, ...), gi postavuva na rabotnata povrsina, go planira\n"
    "patot na zicata i go zapisuva G-kodot (-o - za standarden izlez).\n"
    "Zacuvan proekt gi dava objektite i postavkite za secenje; opciite gi menuvaat.\n"
    "\n"
    "  -o FAJL             izlezen G-kod fajl, ili - za standarden izlez\n"
    "  --area W,H          rabotna povrsina vo mm (600,400); crtezite se centriraat\n"
    "  --at X,Y            dolniot lev agol na sekoj crtez vo (X, Y) namesto centriranje\n"
    "  --kerf MM           sirina na rezot, so znak (0)\n"
    "  --feed MM/MIN       brzina (300)\n"
    "  --dwell S           pauza na start (0)\n"
    "  --start X,Y         start pozicija (0,0)\n"
    "  --mode auto|top|bottom   nacin na planiranje (auto)\n"
    "  --margin MM         linija za premin za top / bottom (10)\n"
    "  --no-return         bez vrakjanje na start\n"
    "  --start-code FAJL   G-kod na pocetok, od fajl\n"
    "  --end-code FAJL     G-kod na kraj, od fajl\n"
    "  --port PORT         posle planiranjeto go sece na masinata: uredot (pr. /dev/ttyUSB0)\n"
    "                      ili SIM za virtuelnata masina; -o togas ne e zadolzitelno\n"
    "  --baud N            brzina na portot (115200)\n"
    "  --sim-speed F       brzina na virtuelnata masina, 1 = vistinsko vreme (1)\n"
    "  --yes               bez prasanje pred secenjeto (proverkata e potvrdena)\n"
    "  --source auto|dark|light|alpha   koi pikseli na slikata se forma (auto)\n"
    "  --threshold N       prag na svetlina 1-254 (128)\n"
    "  --invert            obratno: formata stanuva pozadina\n"
    "  --smooth N          zaoblenost 0-4 (2)\n"
    "  --speck P           otfrli damki pod P %% od slikata, 0-20 (0.1)\n"
    "  --width MM          sirina na konturata od slika (200)\n"
    "  -h, --help          ovaa pomos\n"
    "\n"
    "Izlezen kod: 0 uspeh, 1 crtez / plan / zapis / secenje ne uspea, 2 pogresna opcija.\n";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct JobError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How images are traced, with the trace dialog's defaults and ranges.
struct TraceOptions {
    std::string source = "auto";
    double threshold = 128;
    bool invert = false;
    int smooth = 2;
    double speck = 0.1;
    double width = 200.0;
};

struct Options {
    std::vector<std::string> drawings;
    std::string project;  // a saved project, or empty
    std::vector<std::pair<std::string, std::string>> given;  // the options as given, in order
    std::string output;
    std::optional<Point> at;
    std::string start_code_file;
    std::string end_code_file;
    CutSettings cut;
    cli::StreamOptions stream;  // a port name streams the job after planning
    TraceOptions trace;
    bool help = false;
};

double number(const std::string& opt, const std::string& text) {
    double v = 0.0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v);
    if (text.empty() || r.ec != std::errc{} || r.ptr != end || !std::isfinite(v)) {
        throw UsageError(opt + ": ocekuvam broj, a dobiv \"" + text + "\"");
    }
    return v;
}

Point pair(const std::string& opt, const std::string& text) {
    const auto comma = text.find(',');
    if (comma == std::string::npos) throw UsageError(opt + ": ocekuvam X,Y, a dobiv \"" + text + "\"");
    return {number(opt, text.substr(0, comma)), number(opt, text.substr(comma + 1))};
}

double at_least(const std::string& opt, double v, double min, bool strict) {
    if (strict ? !(v > min) : !(v >= min)) {
        throw UsageError(opt + ": vrednosta mora da bide " + (strict ? "pogolema od " : "najmalku ") + _f(min));
    }
    return v;
}

double number_in(const std::string& opt, const std::string& text, double min, double max) {
    const double v = number(opt, text);
    if (v < min || v > max) throw UsageError(opt + ": vrednosta mora da bide od " + _f(min) + " do " + _f(max));
    return v;
}

int whole_in(const std::string& opt, const std::string& text, int min, int max) {
    const double v = number_in(opt, text, min, max);
    if (v != std::floor(v)) throw UsageError(opt + ": ocekuvam cel broj, a dobiv \"" + text + "\"");
    return static_cast<int>(v);
}

void set_option(Options& o, const std::string& opt, const std::string& val) {
    CutSettings& c = o.cut;
    if (opt == "-o") {
        o.output = val;
    } else if (opt == "--area") {
        const Point a = pair(opt, val);
        c.area_w = at_least(opt, a.x, 0.0, true);
        c.area_h = at_least(opt, a.y, 0.0, true);
    } else if (opt == "--at") {
        o.at = pair(opt, val);
    } else if (opt == "--kerf") {
        c.kerf = number(opt, val);
    } else if (opt == "--feed") {
        c.feed = at_least(opt, number(opt, val), 0.0, true);
    } else if (opt == "--dwell") {
        c.dwell = at_least(opt, number(opt, val), 0.0, false);
    } else if (opt == "--start") {
        const Point s = pair(opt, val);
        c.start_x = s.x;
        c.start_y = s.y;
    } else if (opt == "--mode") {
        if (val != "auto" && val != "top" && val != "bottom") throw UsageError("--mode: ocekuvam auto, top ili bottom, a dobiv \"" + val + "\"");
        c.mode = val;
    } else if (opt == "--margin") {
        c.margin = at_least(opt, number(opt, val), 0.0, false);
    } else if (opt == "--start-code") {
        o.start_code_file = val;
    } else if (opt == "--end-code") {
        o.end_code_file = val;
    } else if (opt == "--port") {
        if (val.empty()) throw UsageError("--port: nedostasuva port");
        o.stream.port = val;
    } else if (opt == "--baud") {
        const double baud = at_least(opt, number(opt, val), 0.0, true);
        if (baud != std::floor(baud) || baud > 4000000) throw UsageError("--baud: ocekuvam cel broj, a dobiv \"" + val + "\"");
        o.stream.baud = static_cast<int>(baud);
    } else if (opt == "--source") {
        const bool known = std::any_of(sources::SOURCES.begin(), sources::SOURCES.end(),
                                       [&](const sources::SourceRule& r) { return r.key == val; });
        if (!known) throw UsageError("--source: ocekuvam auto, dark, light ili alpha, a dobiv \"" + val + "\"");
        o.trace.source = val;
    } else if (opt == "--threshold") {
        o.trace.threshold = whole_in(opt, val, 1, 254);
    } else if (opt == "--smooth") {
        o.trace.smooth = whole_in(opt, val, 0, 4);
    } else if (opt == "--speck") {
        o.trace.speck = number_in(opt, val, 0, 20);
    } else if (opt == "--width") {
        o.trace.width = number_in(opt, val, 1, 10000);
    } else if (opt == "--sim-speed") {
        o.stream.sim_speed = at_least(opt, number(opt, val), 0.0, true);
    } else {
        throw UsageError("Nepoznata opcija: " + opt);
    }
}

bool is_project(const std::string& path) { return workbench::with_project_ext(path) == path; }

// Moves the one project among the drawings to its own place.
void take_project(Options& o) {
    const auto first = std::stable_partition(o.drawings.begin(), o.drawings.end(),
                                             [](const std::string& d) { return is_project(d); });
    const auto projects = first - o.drawings.begin();
    if (projects > 1) throw UsageError("Moze da se dade samo eden proekt (.vmp).");
    if (projects == 1) o.project = o.drawings.front();
    o.drawings.erase(o.drawings.begin(), first);
}

bool takes_value(const std::string& opt) {
    return opt != "--no-return" && opt != "--yes" && opt != "--invert" && opt != "-h" && opt != "--help";
}

Options parse(const std::vector<std::string>& args) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string opt = args[i];
        if (opt.size() < 2 || opt[0] != '-') {
            o.drawings.push_back(opt);
            continue;
        }
        if (opt == "-h" || opt == "--help") {
            o.help = true;
            return o;
        }
        if (opt == "--no-return") {
            o.cut.return_home = false;
            o.given.emplace_back(opt, "");
            continue;
        }
        if (opt == "--yes") {
            o.stream.yes = true;
            continue;
        }
        if (opt == "--invert") {
            o.trace.invert = true;
            continue;
        }
        std::string val;
        const auto eq = opt.find('=');
        if (opt.rfind("--", 0) == 0 && eq != std::string::npos) {
            val = opt.substr(eq + 1);
            opt = opt.substr(0, eq);
        } else {
            if (!takes_value(opt) || i + 1 >= args.size()) throw UsageError(opt + ": nedostasuva vrednost");
            val = args[++i];
        }
        set_option(o, opt, val);
        o.given.emplace_back(opt, val);
    }
    take_project(o);
    if (o.drawings.empty() && o.project.empty()) throw UsageError("Nema crtez za vnesuvanje.");
    if (o.output.empty() && o.stream.port.empty()) throw UsageError("Nedostasuva izlezen fajl (-o IZLEZ.nc ili -o -).");
    return o;
}

// A value as the workbench's number field holds it: clamped to the range, rounded to the
// field's decimals the way the field rounds (the decimal text of the value).
double field_value(double v, double min, double max, int decimals) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%.*f", decimals, v);
    return std::clamp(std::strtod(text.data(), nullptr), min, max);
}

void take_number(double& target, const nlohmann::ordered_json& c, const char* key, double min, double max,
                 int decimals) {
    if (c.contains(key)) target = field_value(c[key].get<double>(), min, max, decimals);
}

// The cut record of a project as the workbench's cut settings box takes it: a missing key
// keeps the default, an unknown mode selects "auto". The types were checked on reading.
CutSettings project_cut(const nlohmann::ordered_json& c) {
    CutSettings s;
    take_number(s.feed, c, "feed", 1, 10000, 0);
    take_number(s.kerf, c, "kerf", -10, 10, 2);
    take_number(s.start_x, c, "start_x", -10000, 10000, 2);
    take_number(s.start_y, c, "start_y", -10000, 10000, 2);
    take_number(s.dwell, c, "dwell", 0, 120, 1);
    if (c.contains("return_home")) s.return_home = c["return_home"].get<bool>();
    if (c.contains("mode")) {
        const std::string mode = c["mode"].get<std::string>();
        s.mode = (mode == "top" || mode == "bottom") ? mode : "auto";
    }
    take_number(s.margin, c, "margin", 0, 1000, 1);
    take_number(s.area_w, c, "area_w", 10, 10000, 0);
    take_number(s.area_h, c, "area_h", 10, 10000, 0);
    if (c.contains("start_code")) s.start_code = c["start_code"].get<std::string>();
    if (c.contains("end_code")) s.end_code = c["end_code"].get<std::string>();
    return s;
}

// The project's objects; its cut settings, with the options given on top, go into o.
std::vector<CutObject> open_project(Options& o, std::ostream& info) {
    workbench::Project project;
    try {
        project = workbench::read_project(o.project);
    } catch (const std::exception& ex) {
        throw JobError("Ne mozam da go otvoram proektot:\n" + o.project + "\n\n" + ex.what());
    }
    o.cut = project_cut(project.cut);
    for (const auto& [opt, val] : o.given) {
        if (opt == "--no-return")
            o.cut.return_home = false;
        else
            set_option(o, opt, val);
    }
    info << "Otvoren proekt: " << o.project << "  (" << project.objects.size() << " objekti)\n";
    return std::move(project.objects);
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw JobError("Ne mozam da go procitam fajlot so G-kod:\n" + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void place(CutObject& obj, const Options& o) {
    if (o.at) {
        obj.x = o.at->x;
        obj.y = o.at->y;
    } else {
        place_new(obj, o.cut.area_w, o.cut.area_h);
    }
}

// An image traced as the trace dialog does with the given settings, at the given width.
CutObject import_image(const std::string& path, const Options& o, std::ostream& info) {
    Polys rings;
    try {
        const sources::LoadedImage img = sources::load_image(QString::fromStdString(path));
        const TraceOptions& t = o.trace;
        rings = sources::trace(sources::make_mask(img.arr, t.source, t.threshold, t.invert), t.smooth, t.speck);
    } catch (const std::exception& ex) {
        throw JobError("Ne mozam da ja otvoram slikata:\n" + path + "\n\n" + ex.what());
    }
    if (rings.empty()) throw JobError(path + ": Nema forma - promeni go pragot ili 'Forma se'.");
    CutObject obj(std::filesystem::path(path).filename().string(), sources::scale_to_width(rings, o.trace.width));
    place(obj, o);
    info << traced_line(obj.name, obj.size(), obj.base.size()) << "\n";
    return obj;
}

CutObject import_drawing(const std::string& path, const Options& o, std::ostream& info) {
    if (sources::is_image(path)) return import_image(path, o, info);
    Polys polys;
    try {
        polys = load_file(path);
    } catch (const std::exception& ex) {
        throw JobError("Ne mozam da go otvoram fajlot:\n" + path + "\n\n" + ex.what());
    }
    if (polys.empty()) {
        throw JobError("Vo fajlot nema linii za secenje:\n" + path +
                       "\n\nAko ima tekst, pretvori go vo pateki (vo Inkscape: Path > Object to Path).");
    }
    const int dropped = last_dropped;
    CutObject obj(std::filesystem::path(path).filename().string(), polys);
    place(obj, o);
    info << imported_line(obj.name, obj.size(), obj.base.size()) << "\n";
    if (dropped > 0) info << dropped_line(dropped) << "\n";
    return obj;
}

// Written beside the target and renamed over it, so a failed write leaves any old file whole.
void write_file(const std::string& path, const std::string& text) {
    const std::filesystem::path target(path);
    std::filesystem::path tmp = target;
    tmp += ".part";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(tmp, ignored);
            throw JobError("Ne mozam da go zapisam G-kodot:\n" + path);
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, target, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        throw JobError("Ne mozam da go zapisam G-kodot:\n" + path);
    }
}

std::string whole_mm(double v) { return std::to_string(std::llrint(std::nearbyint(v))); }

int run(Options o) {
    const bool to_stdout = o.output == "-";
    std::ostream& info = to_stdout ? std::cerr : std::cout;
    std::vector<CutObject> objects;
    if (!o.project.empty()) objects = open_project(o, info);
    CutSettings cut = o.cut;
    if (!o.start_code_file.empty()) cut.start_code = read_text(o.start_code_file);
    if (!o.end_code_file.empty()) cut.end_code = read_text(o.end_code_file);

    for (const std::string& d : o.drawings) objects.push_back(import_drawing(d, o, info));

    const Polys contours = cut_contours(objects, cut.kerf, [&](const std::string& line) { info << line << "\n"; });
    const CutPath path = plan_cut(contours, cut);
    if (path.empty()) throw JobError("Nema sto da se izveze.");

    const std::vector<std::string> lines = cut_gcode(path, cut);
    std::string text;
    try {
        text = gcode_file_text(lines);
    } catch (const std::runtime_error& ex) {
        throw JobError(ex.what());
    }
    info << "Dolzina na rez: " << whole_mm(path_length(path)) << " mm\n";
    info << "Proceneto vreme: ~" << fmt_time(estimate_minutes(path, cut)) << "\n";
    if (to_stdout) {
        std::cout << text << std::flush;
        if (!std::cout) throw JobError("Ne mozam da go zapisam G-kodot na standardniot izlez.");
    } else if (!o.output.empty()) {
        write_file(o.output, text);
        info << "G-kodot e zacuvan: " << o.output << "\n";
    }
    if (o.stream.port.empty()) return 0;
    cli::StreamOptions stream = o.stream;
    stream.start_x = cut.start_x;
    stream.start_y = cut.start_y;
    return cli::stream_job(lines, stream, std::cin, info) == 0 ? 0 : EXIT_JOB;
}

}  // namespace

int main(int argc, char** argv) {
    Options opts;
    try {
        opts = parse(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& ex) {
        std::cerr << "volmarin-gcode: " << ex.what() << "\nPogledaj: volmarin-gcode --help\n";
        return EXIT_USAGE;
    }
    if (opts.help) {
        std::cout << USAGE;
        return 0;
    }
    try {
        return run(std::move(opts));
    } catch (const std::exception& ex) {
        std::cerr << "volmarin-gcode: " << ex.what() << "\n";
        return EXIT_JOB;
    }
}
