// volmarin-gcode: batch cutting without a window. Imports drawings, places them as the
// workbench's open command does, or takes a saved project's objects and cut settings as the
// workbench opens them; compensates the kerf, plans and writes the G-code file exactly as the
// workbench's export does. Every number option goes through the row of its field, so it has
// the field's range and rounding.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cut_fields.h"
#include "cut_job.h"
#include "feed_override.h"
#include "image_trace.h"
#include "import_file.h"
#include "output_file.h"
#include "path_tail.h"
#include "project_file.h"
#include "stream_job.h"
#include "text_options.h"
#include "trace_fields.h"

namespace {

using namespace geometry;

// main returns these two codes: EXIT_USAGE when parse refuses the command line, EXIT_JOB once the
// job itself has begun.
constexpr int EXIT_JOB = 1;    // a drawing, a code file, the plan or the output failed
constexpr int EXIT_USAGE = 2;  // a bad option

// The first try block in main catches this type alone, so whatever parse means to report has to
// arrive as a UsageError; as_usage converts the text-option errors for that reason.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Reaches main as a plain std::exception and ends with EXIT_JOB, so its text must tell the user by
// itself which file or step failed.
struct JobError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A cut option of one number field.
struct CutOption {
    // Compared whole with the argument, so it includes the two dashes.
    std::string_view name;
    CutNumber number;
};

// set_cut_number walks this table, so a row is enough to make an option readable; its help line is
// written separately in cut_help.
constexpr std::array<CutOption, 4> CUT_OPTIONS{{
    {"--kerf", {&KERF, &CutSettings::kerf}},
    {"--feed", {&FEED, &CutSettings::feed}},
    {"--dwell", {&DWELL, &CutSettings::dwell}},
    {"--margin", {&MARGIN, &CutSettings::margin}},
}};

// A cut option of two number fields, given as "A,B".
struct PairOption {
    std::string_view name;
    // The two part names appear in the help text and in errors, where a bad height is reported
    // under the label "--area H".
    std::string_view first_name;
    std::string_view second_name;
    CutNumber first;
    CutNumber second;
};

// cut_help picks these rows by index, 0 for the area and 1 for the start point, so a change of
// order must be made there too.
constexpr std::array<PairOption, 2> PAIR_OPTIONS{{
    {"--area", "W", "H", {&AREA_W, &CutSettings::area_w}, {&AREA_H, &CutSettings::area_h}},
    {"--start", "X", "Y", {&START_X, &CutSettings::start_x}, {&START_Y, &CutSettings::start_y}},
}};

// The feed override as the controller takes it: whole percents within its clamp.
constexpr NumberField FEED_OVERRIDE{"feed_override",
                                    machine::FEED_OVERRIDE_DEFAULT,
                                    machine::FEED_OVERRIDE_MIN,
                                    machine::FEED_OVERRIDE_MAX,
                                    0,
                                    1,
                                    " %"};

// Filled by parse and then handed to run, where open_project may still replace the cut settings.
struct Options {
    // Kept in the order given, which is the order of import; take_project removes the project from
    // this list.
    std::vector<std::string> drawings;
    std::string project;                                     // a saved project, or empty
    // Needed because reading a project overwrites `cut`: open_project replays this list on top of
    // the saved settings. Of the flags only --no-return is recorded.
    std::vector<std::pair<std::string, std::string>> given;  // the options as given, in order
    // May stay empty only when a port is given. With standard output chosen, run sends its
    // messages to the error stream.
    std::string output;
    std::optional<Point> at;
    std::optional<Point> from;  // the cut continues from the path point nearest to it
    // Only the path is kept while parsing. run reads the file, so an unreadable one is a failed
    // job and not a usage error.
    std::string start_code_file;
    std::string end_code_file;
    CutSettings cut;
    cli::StreamOptions stream;  // a port name streams the job after planning
    sources::TraceSettings trace;
    cli::TextOptions text;              // texts and shapes to add
    std::vector<cli::MadeObject> made;  // their objects, made once the options are read
    bool help = false;
};

// ---- the help text, with the defaults and ranges of the fields

// The shortest text that reads back as v.
std::string shown(double v) {
    // The shortest form of a double takes far fewer than 64 characters, so the conversion cannot
    // run out of room and its error code is not looked at.
    std::array<char, 64> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    return {buf.data(), r.ptr};
}

// The keys of the rows, as "a, b ili c" or "a|b|c".
template <class Rows>
std::string choices(const Rows& rows, const char* sep, const char* last_sep) {
    std::string text;
    for (size_t i = 0; i < rows.size(); ++i) {
        // The separator goes before each item but the first, and the last item gets last_sep. Rows
        // a, b, c with ", " and " ili " give "a, b ili c"; a single row gets no separator.
        if (i > 0) text += i + 1 == rows.size() ? last_sep : sep;
        text += rows[i].key;
    }
    return text;
}

std::string option_line(const std::string& option, const std::string& text) {
    std::string line = "  " + option;
    // The description starts at column 22: "  --kerf MM" has 11 characters and gets 11 spaces. A
    // heading of 22 or more gets 3 spaces instead, and an empty option makes an indented
    // continuation line.
    line.append(line.size() < 22 ? 22 - line.size() : 3, ' ');
    return line + text + "\n";
}

std::string field_help(const std::string& what, const NumberField& f) {
    return what + ", " + f.range_text() + " (" + shown(f.def) + ")";
}

std::string pair_help(const std::string& what, const PairOption& p) {
    const NumberField& a = *p.first.field;
    const NumberField& b = *p.second.field;
    const std::string first = std::string(p.first_name);
    const std::string second = std::string(p.second_name);
    // Two fields whose ranges read the same share one mention, as in "X i Y" followed by the
    // range; otherwise each name gets its own.
    const std::string ranges = a.range_text() == b.range_text()
                                   ? first + " i " + second + " " + a.range_text()
                                   : first + " " + a.range_text() + ", " + second + " " + b.range_text();
    return what + ", " + ranges + " (" + shown(a.def) + "," + shown(b.def) + ")";
}

std::string usage_heading() {
    return "Upotreba: volmarin-gcode [opcii] CRTEZ... -o IZLEZ.nc\n"
           "          volmarin-gcode [opcii] PROEKT.vmp [CRTEZ...] -o IZLEZ.nc\n"
           "\n"
           "Gi vnesuva SVG / DXF crtezite i slikite (PNG, JPG, ...), gi postavuva na rabotnata povrsina, go "
           "planira\n"
           "patot na zicata i go zapisuva G-kodot (-o - za standarden izlez).\n"
           "Zacuvan proekt gi dava objektite i postavkite za secenje; opciite gi menuvaat.\n"
           "Brojkite se zaokruzuvaat kako vo poleto na prozorecot; vrednost nadvor od opsegot e greska.\n"
           "\n";
}

std::string cut_help() {
    std::string u = option_line("-o FAJL", "izlezen G-kod fajl, ili - za standarden izlez");
    u += option_line("--area W,H", pair_help("rabotna povrsina vo mm", PAIR_OPTIONS[0]) + "; crtezite se centriraat");
    u += option_line("--at X,Y", "dolniot lev agol na sekoj crtez vo (X, Y) namesto centriranje");
    u += option_line("--kerf MM", field_help("sirina na rezot, so znak", KERF));
    u += option_line("--feed MM/MIN", field_help("brzina", FEED));
    u += option_line("--dwell S", field_help("pauza na start", DWELL));
    u += option_line("--start X,Y", pair_help("start pozicija", PAIR_OPTIONS[1]));
    u += option_line("--mode " + choices(MODES, "|", "|"), "nacin na planiranje (" + std::string(MODES[0].key) + ")");
    u += option_line("--margin MM", field_help("linija za premin za top / bottom", MARGIN));
    u += option_line("--no-return", "bez vrakjanje na start");
    u += option_line("--start-code FAJL", "G-kod na pocetok, od fajl");
    u += option_line("--end-code FAJL", "G-kod na kraj, od fajl");
    u += option_line("--from X,Y", "secenjeto prodolzuva od tockata na patot najbliska do (X, Y), na pr. posle");
    u += option_line("", "STOP ili skinata zica: G-kodot e zaglavieto, start kodot, potegot do tockata,");
    u += option_line("", "ostatokot od patot i kraen kod, bez pauza na start; so --port go sece, so -o");
    u += option_line("", "go zapisuva");
    return u;
}

std::string stream_help() {
    std::string u = option_line("--port PORT", "posle planiranjeto go sece na masinata: uredot (pr. /dev/ttyUSB0)");
    u += option_line("", "ili SIM za virtuelnata masina; -o togas ne e zadolzitelno");
    // A default-constructed object supplies the numbers shown, so the help follows the real
    // defaults.
    const cli::StreamOptions defaults;
    u += option_line("--baud N", "brzina na portot (" + std::to_string(defaults.baud) + ")");
    u += option_line("--sim-speed F",
                     "brzina na virtuelnata masina, 1 = vistinsko vreme (" + shown(defaults.sim_speed) + ")");
    u += option_line("--feed-override P", field_help("brzinata vo % od programiranata", FEED_OVERRIDE));
    u += option_line("", "se postavuva po startot, i bez opcijata na 100 %; na terminal + / - ja menuvaat za");
    u += option_line("", "1 % za vreme na secenjeto");
    u += option_line("--yes", "bez prasanje pred secenjeto (proverkata e potvrdena)");
    u += option_line("--force-start", "secenjeto pocnuva i koga zicata ne e na start pozicijata (isto e");
    u += option_line("", "dvapati --yes); bez nego, zica podaleku od 0.5 mm od startot go zapira secenjeto");
    return u;
}

std::string trace_help() {
    using namespace sources;
    std::string u = option_line("--source " + choices(SOURCES, "|", "|"),
                                "koi pikseli na slikata se forma (" + TraceSettings{}.source + ")");
    u += option_line("--threshold N", field_help("prag na svetlina", TRACE_THRESHOLD));
    u += option_line("--invert", "obratno: formata stanuva pozadina");
    u += option_line("--smooth N", field_help("zaoblenost", TRACE_SMOOTH));
    u += option_line("--speck P", field_help("otfrli damki pod P % od slikata", TRACE_SPECK));
    u += option_line("--width MM", field_help("sirina na konturata od slika", TRACE_WIDTH));
    return u;
}

std::string usage() {
    return usage_heading() + cut_help() + stream_help() + trace_help() + cli::text_help(option_line) +
           option_line("-h, --help", "ovaa pomos") +
           option_line("--", "kraj na opciite: ponataka se samo crtezi (pr. fajlot -a.dxf)") +
           "\nIzlezen kod: 0 uspeh, 1 crtez / plan / zapis / secenje ne uspea, 2 pogresna opcija.\n";
}

// ---- reading the options

double number(const std::string& opt, const std::string& text) {
    double v = 0.0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v);
    // The whole text has to be one finite number. "12mm" stops before the end, "1.5 " leaves a
    // space, and "inf" parses but fails the isfinite test. from_chars ignores the locale, so the
    // decimal sign is a point.
    if (text.empty() || r.ec != std::errc{} || r.ptr != end || !std::isfinite(v)) {
        throw UsageError(opt + ": ocekuvam broj, a dobiv \"" + text + "\"");
    }
    return v;
}

Point pair(const std::string& opt, const std::string& text) {
    const auto comma = text.find(',');
    if (comma == std::string::npos) throw UsageError(opt + ": ocekuvam X,Y, a dobiv \"" + text + "\"");
    // The text is split at the first comma only, so "10,20,30" fails when number gets "20,30", and
    // "10," fails on an empty second part.
    return {number(opt, text.substr(0, comma)), number(opt, text.substr(comma + 1))};
}

// The value as the field takes it; outside the field's range it is a usage error.
double checked_value(const std::string& label, double v, const NumberField& f) {
    // The range is tested on the value as typed, before take turns it into the field's own value,
    // so the message quotes the user's number.
    if (!f.in_range(v))
        throw UsageError(label + ": vrednosta mora da bide " + f.range_text() + ", a dobiv " + shown(v));
    return f.take(v);
}

double checked_number(const std::string& opt, const std::string& text, const NumberField& f) {
    return checked_value(opt, number(opt, text), f);
}

double at_least(const std::string& opt, double v, double min) {
    // The bound itself is refused: with a min of 0, a value of 0 is an error. Writing the test as
    // !(v > min) refuses NaN as well.
    if (!(v > min)) throw UsageError(opt + ": vrednosta mora da bide pogolema od " + shown(min));
    return v;
}

// Returns false when neither table knows the option, so that set_option can try the next group; a
// known option with a bad value throws instead.
bool set_cut_number(CutSettings& c, const std::string& opt, const std::string& val) {
    for (const CutOption& co : CUT_OPTIONS) {
        if (opt != co.name) continue;
        c.*co.number.member = checked_number(opt, val, *co.number.field);
        return true;
    }
    for (const PairOption& po : PAIR_OPTIONS) {
        if (opt != po.name) continue;
        const Point p = pair(opt, val);
        // The first value is held back until the second has passed its check, so a bad H in --area
        // leaves both members as they were.
        const double first = checked_value(opt + " " + std::string(po.first_name), p.x, *po.first.field);
        c.*po.second.member = checked_value(opt + " " + std::string(po.second_name), p.y, *po.second.field);
        c.*po.first.member = first;
        return true;
    }
    return false;
}

bool set_trace(sources::TraceSettings& t, const std::string& opt, const std::string& val) {
    using namespace sources;
    if (opt == "--source") {
        // The text must equal a key of SOURCES exactly, upper and lower case included.
        const bool known =
            std::any_of(SOURCES.begin(), SOURCES.end(), [&](const SourceRule& r) { return r.key == val; });
        if (!known)
            throw UsageError("--source: ocekuvam " + choices(SOURCES, ", ", " ili ") + ", a dobiv \"" + val + "\"");
        t.source = val;
    } else if (opt == "--threshold") {
        t.threshold = static_cast<int>(checked_number(opt, val, TRACE_THRESHOLD));
    } else if (opt == "--smooth") {
        t.smooth = static_cast<int>(checked_number(opt, val, TRACE_SMOOTH));
    } else if (opt == "--speck") {
        t.speck = checked_number(opt, val, TRACE_SPECK);
    } else if (opt == "--width") {
        t.width = checked_number(opt, val, TRACE_WIDTH);
    } else {
        return false;
    }
    return true;
}

bool set_stream(cli::StreamOptions& s, const std::string& opt, const std::string& val) {
    if (opt == "--port") {
        // An empty port means "do not stream" to parse and run, so "--port=" must be refused here
        // or it would pass for an option not given.
        if (val.empty()) throw UsageError("--port: nedostasuva port");
        s.port = val;
    } else if (opt == "--baud") {
        const double baud = at_least(opt, number(opt, val), 0.0);
        // The value is read as a double, so "1e5" is taken as 100000 while 9600.5 is refused. The
        // upper limit also keeps the cast to int within range.
        if (baud != std::floor(baud) || baud > 4000000)
            throw UsageError("--baud: ocekuvam cel broj, a dobiv \"" + val + "\"");
        s.baud = static_cast<int>(baud);
    } else if (opt == "--sim-speed") {
        s.sim_speed = at_least(opt, number(opt, val), 0.0);
    } else if (opt == "--feed-override") {
        s.feed_override = static_cast<int>(checked_number(opt, val, FEED_OVERRIDE));
    } else {
        return false;
    }
    return true;
}

void set_option(Options& o, const std::string& opt, const std::string& val) {
    // Each group returns true for an option it owns, and the first one to do so ends the search.
    // With a project this function runs twice for the same option, so it must only assign:
    // repeating it changes nothing and the last value given wins.
    if (set_cut_number(o.cut, opt, val) || set_trace(o.trace, opt, val) || set_stream(o.stream, opt, val)) return;
    if (opt == "-o") {
        o.output = val;
    } else if (opt == "--at") {
        // No field limits these coordinates: any finite number is taken, negative ones too.
        o.at = pair(opt, val);
    } else if (opt == "--from") {
        o.from = pair(opt, val);
    } else if (opt == "--mode") {
        // A mode is accepted when known_mode gives it back unchanged.
        if (known_mode(val) != val) {
            throw UsageError("--mode: ocekuvam " + choices(MODES, ", ", " ili ") + ", a dobiv \"" + val + "\"");
        }
        o.cut.mode = val;
    } else if (opt == "--start-code") {
        o.start_code_file = val;
    } else if (opt == "--end-code") {
        o.end_code_file = val;
    } else {
        throw UsageError("Nepoznata opcija: " + opt);
    }
}

// A path counts as a project when with_project_ext has nothing to change in it.
bool is_project(const std::string& path) { return workbench::with_project_ext(path) == path; }

// Moves the one project among the drawings to its own place.
void take_project(Options& o) {
    // The stable partition brings projects to the front and keeps the drawings in their order.
    // From a.svg, p.vmp, b.dxf it makes p.vmp, a.svg, b.dxf, with `first` at a.svg; after the
    // erase, a.svg and b.dxf remain.
    const auto first =
        std::stable_partition(o.drawings.begin(), o.drawings.end(), [](const std::string& d) { return is_project(d); });
    const auto projects = first - o.drawings.begin();
    if (projects > 1) throw UsageError("Moze da se dade samo eden proekt (.vmp).");
    if (projects == 1) o.project = o.drawings.front();
    // Without a project `first` equals begin() and nothing is erased.
    o.drawings.erase(o.drawings.begin(), first);
}

// Options without a value; false for the rest.
bool set_flag(Options& o, const std::string& opt) {
    // parse asks here before it looks for a value; otherwise a flag such as --yes would swallow
    // the argument after it.
    if (cli::take_text_flag(o.text, opt)) return true;
    if (opt == "--no-return") {
        o.cut.return_home = false;
        // Recorded because it changes a cut setting, which a project would overwrite. The other
        // flags set here touch only streaming and tracing.
        o.given.emplace_back(opt, "");
    } else if (opt == "--yes") {
        // A second --yes also confirms a start away from the start point.
        o.stream.force_start = o.stream.force_start || o.stream.yes;
        // Must follow the line above, which reads the earlier state of `yes`; the other way round
        // a single --yes would already force the start.
        o.stream.yes = true;
    } else if (opt == "--force-start") {
        o.stream.force_start = true;
    } else if (opt == "--invert") {
        o.trace.invert = true;
    } else {
        return false;
    }
    return true;
}

// Text and shape options fail as usage errors.
template <class Fn>
auto as_usage(const Fn& fn) {
    try {
        return fn();
    } catch (const cli::TextOptionError& ex) {
        throw UsageError(ex.what());
    }
}

Options parse(const std::vector<std::string>& args) {
    Options o;
    bool options_ended = false;  // after "--" every argument is a drawing, "-a.dxf" too
    for (size_t i = 0; i < args.size(); ++i) {
        std::string opt = args[i];
        // A lone "-" is too short for an option and counts as a drawing. The "-" in "-o -" does
        // not come through here, because it is taken as the value of -o.
        if (options_ended || opt.size() < 2 || opt[0] != '-') {
            o.drawings.push_back(opt);
            continue;
        }
        if (opt == "--") {
            options_ended = true;
            continue;
        }
        if (opt == "-h" || opt == "--help") {
            o.help = true;
            // Returns before the checks for a drawing and an output, so --help works alone. A bad
            // option placed before it is still reported first.
            return o;
        }
        if (set_flag(o, opt)) continue;
        std::string val;
        const auto eq = opt.find('=');
        // Only the long form may carry its value after "=", and the first "=" divides:
        // "--end-code=a=b.nc" gives the value "a=b.nc".
        if (opt.rfind("--", 0) == 0 && eq != std::string::npos) {
            val = opt.substr(eq + 1);
            opt = opt.substr(0, eq);
        } else {
            if (i + 1 >= args.size()) throw UsageError(opt + ": nedostasuva vrednost");
            // The next argument is taken whatever it starts with, so negative numbers work, as in
            // "--at -5,10".
            val = args[++i];
        }
        // Text and shape options stay out of `given`: a project's settings are not laid under them.
        if (as_usage([&] { return cli::take_text_option(o.text, opt, val); })) continue;
        set_option(o, opt, val);
        // Added only after set_option has accepted the value, so open_project replays nothing that
        // has not passed its checks.
        o.given.emplace_back(opt, val);
    }
    // Has to come before the check for drawings: a lone project leaves that list empty, and
    // o.project then shows that there is work.
    take_project(o);
    if (o.drawings.empty() && o.project.empty() && !o.text.any()) throw UsageError("Nema crtez za vnesuvanje.");
    if (o.output.empty() && o.stream.port.empty()) throw UsageError("Nedostasuva izlezen fajl (-o IZLEZ.nc ili -o -).");
    o.made = as_usage([&] { return cli::make_text_objects(o.text); });
    return o;
}

// ---- the job

// The project's objects; its cut settings, with the options given on top, go into o.
std::vector<CutObject> open_project(Options& o, std::ostream& info) {
    workbench::Project project;
    try {
        project = workbench::read_project(o.project);
    } catch (const std::exception& ex) {
        throw JobError("Ne mozam da go otvoram proektot:\n" + o.project + "\n\n" + ex.what());
    }
    // Replaces every cut setting, including those parse took from the options, hence the replay
    // below. A saved feed therefore stands unless --feed was given, and of two --feed options the
    // later one wins.
    o.cut = read_cut_record(project.cut);
    for (const auto& [opt, val] : o.given) {
        if (opt == "--no-return")
            o.cut.return_home = false;
        else
            set_option(o, opt, val);
    }
    info << "Otvoren proekt: " << o.project << "  (" << project.objects.size() << " objekti)\n";
    // The explicit move is needed because a member of a local variable is not moved by a plain
    // return; without it the objects would be copied.
    return std::move(project.objects);
}

// A stream opens a folder without complaint and reads nothing from it, so a folder is told
// apart before; a read that fails on the way is no empty code either.
std::string read_text(const std::string& path) {
    const std::string cannot = "Ne mozam da go procitam fajlot so G-kod:\n" + path;
    std::error_code ec;
    // The overload with an error code does not throw on a missing path; the result is false and
    // the failed open below reports it.
    if (std::filesystem::is_directory(path, ec))
        throw JobError(cannot + " (" + std::generic_category().message(EISDIR) + ")");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw JobError(cannot);
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) throw JobError(cannot);
    return s.str();
}

// With --at each object gets the same corner, so several drawings share it. Without it the area in
// o.cut decides, so a project must be opened before the first call. The project's own objects keep
// their saved places, since run does not pass them here.
void place(CutObject& obj, const Options& o) {
    if (o.at) {
        obj.x = o.at->x;
        obj.y = o.at->y;
    } else {
        place_new(obj, o.cut.area_w, o.cut.area_h);
    }
}

// Traces an image as the trace dialog does with these settings, scaled to their width.
sources::TraceFn tracer(const sources::TraceSettings& t) {
    // The settings are captured by copy, so the returned function does not depend on how long `t`
    // lives.
    return [t](const std::string& path) -> std::optional<Polys> {
        // The image passes through three steps: a mask of the pixels that count as shape, the
        // outlines traced from that mask, and their scaling to the wanted width in mm.
        const QImage image = sources::read_image(QString::fromStdString(path));
        const sources::Mask mask = sources::make_mask(image, t.source, t.threshold, t.invert);
        return sources::scale_to_width(sources::trace(mask, t.smooth, t.speck), t.width);
    };
}

CutObject open_drawing(const std::string& path, const Options& o, std::ostream& info) {
    std::optional<sources::Imported> imported;
    try {
        imported = sources::import_file(path, tracer(o.trace));
    } catch (const sources::ImportError& ex) {
        throw JobError(ex.what());
    }
    if (!imported) throw JobError(path + ": Nema forma - promeni go pragot ili 'Forma se'.");
    place(imported->obj, o);
    for (const std::string& line : imported->log_lines) info << line << "\n";
    return std::move(imported->obj);
}

std::string file_text(const std::vector<std::string>& lines) {
    try {
        return gcode_file_text(lines);
    } catch (const std::runtime_error& ex) {
        throw JobError(ex.what());
    }
}

void write_output(const Options& o, const std::string& text, std::ostream& info) {
    // An empty name is possible only when a port was given, because parse insists on one of the
    // two.
    if (o.output.empty()) return;
    try {
        write_output_file(o.output, text);
    } catch (const OutputError& ex) {
        const std::string where =
            o.output == STANDARD_OUTPUT ? std::string(" na standardniot izlez") : ":\n" + o.output;
        throw JobError("Ne mozam da go zapisam G-kodot" + where + " (" + ex.reason() + ")");
    }
    if (o.output != STANDARD_OUTPUT) info << "G-kodot e zacuvan: " << o.output << "\n";
}

std::string six_digits(double v) {
    std::array<char, 64> buf{};
    // Six significant digits without trailing zeros: 123.456789 becomes "123.457" and 100 stays
    // "100". Being text already, the result is untouched by the fixed format and precision
    // tell_rest sets on its stream.
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::general, 6);
    return {buf.data(), r.ptr};
}

// The estimates are made for a controller of GRBL's own settings: the tool tells the time
// before it connects to any.
const MotionSettings DEFAULT_MOTION{};

// What is left of the job after `at`, told as the checklist of its streaming tells it.
cli::ResumePoint tell_rest(const CutPath& path, const CutSettings& cut, const PathPoint& at, std::ostream& info) {
    // A fraction of 0.256 is printed as 26 %, while the returned resume point keeps the unrounded
    // 25.6.
    const double percent = at.fraction * 100.0;
    info << std::fixed << std::setprecision(0) << "Prodolzuva od X" << six_digits(at.p.x) << " Y" << six_digits(at.p.y)
         << " (" << percent << " % od patot)\n"
         << std::setprecision(2) << (at.distance > 1.0 ? "⚠ " : "") << "Zicata e " << at.distance << " mm od patot"
         << (at.distance > 1.0 ? " i do nego kje sece pravo niz stiroporot!\n" : "\n") << std::defaultfloat;
    CutSettings rest = cut;
    // A resumed cut has no pause at the start, so the pause must not count in the remaining time.
    // The change is made on a copy because the caller goes on using its own settings.
    rest.dwell = 0.0;
    const PlanSummary summary = summarize(path_tail(path, at), rest, DEFAULT_MOTION);
    info << "Ostatok: " << whole_mm(summary.length) << " mm, ~" << fmt_time(summary.minutes) << "\n";
    return {at.p.x, at.p.y, percent, at.distance};
}

// Takes the options by value because it changes them: open_project rewrites the cut settings, and
// the made objects are moved out.
int run(Options o) {
    // When the G-code itself goes to standard output, messages must go elsewhere or they would end
    // up inside the program.
    std::ostream& info = o.output == STANDARD_OUTPUT ? std::cerr : std::cout;
    std::vector<CutObject> objects;
    // Comes first because it rewrites o.cut, from which both the copy below and the placing of new
    // objects are taken.
    if (!o.project.empty()) objects = open_project(o, info);
    CutSettings cut = o.cut;
    // Applied after the project's settings, so a code file given as an option replaces the start
    // code saved in the project.
    if (!o.start_code_file.empty()) cut.start_code = read_text(o.start_code_file);
    if (!o.end_code_file.empty()) cut.end_code = read_text(o.end_code_file);

    for (const std::string& d : o.drawings) objects.push_back(open_drawing(d, o, info));
    for (cli::MadeObject& m : o.made) {
        place(m.obj, o);
        info << m.line << "\n";
        objects.push_back(std::move(m.obj));
    }

    const Polys contours = cut_contours(objects, cut.kerf, [&](const std::string& line) { info << line << "\n"; });
    const CutPath path = plan_cut(contours, cut);
    // Checked before any output, so an empty plan leaves no file written and sends nothing to a
    // machine.
    if (path.empty()) throw JobError("Nema sto da se izveze.");

    const std::optional<PathPoint> from = o.from ? nearest_path_point(path, *o.from) : std::nullopt;
    // The same lines make the file and feed the stream, so what is saved and what is cut are
    // identical.
    const std::vector<std::string> lines = from ? tail_gcode(path, *from, cut) : cut_gcode(path, cut);
    // Built even when no output file is wanted, so a failure here stops the job before streaming
    // begins.
    const std::string text = file_text(lines);
    // Covers the whole path even with --from; tell_rest reports the remaining part separately.
    const PlanSummary summary = summarize(path, cut, DEFAULT_MOTION);
    info << "Dolzina na rez: " << whole_mm(summary.length) << " mm\n";
    info << "Proceneto vreme: ~" << fmt_time(summary.minutes) << "\n";
    cli::StreamOptions stream = o.stream;
    if (from) stream.resume = tell_rest(path, cut, *from, info);
    // Written before streaming starts, so the file is there even if the cut is refused or breaks
    // off.
    write_output(o, text, info);
    if (o.stream.port.empty()) return 0;
    // Taken from the final settings, so a start point saved in the project counts here too.
    stream.start_x = cut.start_x;
    stream.start_y = cut.start_y;
    // Set only when standard input is a terminal; piped input leaves the default in place.
    if (isatty(STDIN_FILENO)) stream.key_terminal = STDIN_FILENO;
    // Whatever nonzero result streaming gives, the program ends with EXIT_JOB.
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
        // Help goes to standard output with exit code 0, while usage errors go to the error
        // stream.
        std::cout << usage();
        return 0;
    }
    try {
        return run(std::move(opts));
    } catch (const std::exception& ex) {
        // Catches more than JobError: any standard exception from the import, planning or
        // streaming calls ends as a message and EXIT_JOB.
        std::cerr << "volmarin-gcode: " << ex.what() << "\n";
        return EXIT_JOB;
    }
}
