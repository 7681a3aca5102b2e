// volmarin-gcode: batch cutting without a window. Imports drawings, places them as the
// workbench's open command does, compensates the kerf, plans and writes the G-code file
// exactly as the workbench's export does.
#include <charconv>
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
#include "import.h"

namespace {

using namespace geometry;

constexpr int EXIT_JOB = 1;    // a drawing, a code file, the plan or the output failed
constexpr int EXIT_USAGE = 2;  // a bad option

const char* const USAGE =
    "Upotreba: volmarin-gcode [opcii] CRTEZ... -o IZLEZ.nc\n"
    "\n"
    "Gi vnesuva SVG / DXF crtezite, gi postavuva na rabotnata povrsina, go planira\n"
    "patot na zicata i go zapisuva G-kodot (-o - za standarden izlez).\n"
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
    "  -h, --help          ovaa pomos\n"
    "\n"
    "Izlezen kod: 0 uspeh, 1 crtez / plan / zapis ne uspea, 2 pogresna opcija.\n";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct JobError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    std::vector<std::string> drawings;
    std::string output;
    std::optional<Point> at;
    std::string start_code_file;
    std::string end_code_file;
    CutSettings cut;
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
    } else {
        throw UsageError("Nepoznata opcija: " + opt);
    }
}

bool takes_value(const std::string& opt) { return opt != "--no-return" && opt != "-h" && opt != "--help"; }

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
    }
    if (o.drawings.empty()) throw UsageError("Nema crtez za vnesuvanje.");
    if (o.output.empty()) throw UsageError("Nedostasuva izlezen fajl (-o IZLEZ.nc ili -o -).");
    return o;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw JobError("Ne mozam da go procitam fajlot so G-kod:\n" + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

CutObject import_drawing(const std::string& path, const Options& o, std::ostream& info) {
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
    if (o.at) {
        obj.x = o.at->x;
        obj.y = o.at->y;
    } else {
        place_new(obj, o.cut.area_w, o.cut.area_h);
    }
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

int run(const Options& o) {
    const bool to_stdout = o.output == "-";
    std::ostream& info = to_stdout ? std::cerr : std::cout;
    CutSettings cut = o.cut;
    if (!o.start_code_file.empty()) cut.start_code = read_text(o.start_code_file);
    if (!o.end_code_file.empty()) cut.end_code = read_text(o.end_code_file);

    std::vector<CutObject> objects;
    for (const std::string& d : o.drawings) objects.push_back(import_drawing(d, o, info));

    const Polys contours = cut_contours(objects, cut.kerf, [&](const std::string& line) { info << line << "\n"; });
    const CutPath path = plan_cut(contours, cut);
    if (path.empty()) throw JobError("Nema sto da se izveze.");

    std::string text;
    try {
        text = gcode_file_text(cut_gcode(path, cut));
    } catch (const std::runtime_error& ex) {
        throw JobError(ex.what());
    }
    info << "Dolzina na rez: " << whole_mm(path_length(path)) << " mm\n";
    info << "Proceneto vreme: ~" << fmt_time(estimate_minutes(path, cut)) << "\n";
    if (to_stdout) {
        std::cout << text << std::flush;
        if (!std::cout) throw JobError("Ne mozam da go zapisam G-kodot na standardniot izlez.");
    } else {
        write_file(o.output, text);
        info << "G-kodot e zacuvan: " << o.output << "\n";
    }
    return 0;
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
        return run(opts);
    } catch (const std::exception& ex) {
        std::cerr << "volmarin-gcode: " << ex.what() << "\n";
        return EXIT_JOB;
    }
}
