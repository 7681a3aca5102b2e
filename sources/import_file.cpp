/*
 * Turns a path into a new object with its log lines, by one of two routes that is_image picks.
 * read_contours makes the same choice again and does the reading: an image goes through the
 * caller's tracer and then the size check, anything else through load_file. The route around it
 * turns a std::exception from the reading into an ImportError that carries the path and the cause.
 * A trace without rings ends in an empty result, whereas a drawing without lines is an error.
 */
#include "import_file.h"

#include <filesystem>
#include <stdexcept>

#include "cut_job.h"
#include "drawing_limit.h"
#include "image_trace.h"
#include "import.h"

namespace sources {

namespace {

std::string file_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::optional<Imported> import_image(const std::string& path, const TraceFn& trace) {
    std::optional<geometry::Polys> rings;
    try {
        rings = read_contours(path, trace);
    } catch (const std::exception& ex) {
        throw ImportError("Ne mozam da ja otvoram slikata:\n" + path + "\n\n" + ex.what());
    }
    if (!rings || rings->empty()) return std::nullopt;
    Imported out{geometry::CutObject(file_name(path), *rings), {}, 0};
    out.log_lines.push_back(geometry::traced_line(out.obj.name, out.obj.size(), out.obj.base.size()));
    return out;
}

Imported import_drawing(const std::string& path) {
    geometry::Polys polys;
    try {
        // The dereference relies on import_file sending only non-images here: for those
        // read_contours wraps what load_file gives and never calls the tracer, which is empty.
        polys = *read_contours(path, {});
    } catch (const std::exception& ex) {
        throw ImportError("Ne mozam da go otvoram fajlot:\n" + path + "\n\n" + ex.what());
    }
    if (polys.empty()) {
        // Thrown outside the try block, so this message is not wrapped in the one for unreadable
        // files.
        throw ImportError("Vo fajlot nema linii za secenje:\n" + path +
                          "\n\nAko ima tekst, pretvori go vo pateki (vo Inkscape: Path > Object to Path).");
    }
    Imported out{geometry::CutObject(file_name(path), polys), {}, geometry::last_dropped};
    out.log_lines.push_back(geometry::imported_line(out.obj.name, out.obj.size(), out.obj.base.size()));
    if (out.dropped > 0) out.log_lines.push_back(geometry::dropped_line(out.dropped));
    return out;
}

}  // namespace

// A traced image is scaled to a width, so a thin picture can come out far taller than any
// drawing may be: the same limit as the drawing readers' applies.
void check_traced_size(const geometry::Polys& rings) {
    const geometry::Box b = geometry::bbox(rings);
    for (const double v : {b.min_x, b.min_y, b.max_x, b.max_y})
        if (!geometry::within_limit(v)) throw std::runtime_error(geometry::beyond_limit_text());
}

std::optional<geometry::Polys> read_contours(const std::string& path, const TraceFn& trace) {
    if (!is_image(path)) return geometry::load_file(path);
    std::optional<geometry::Polys> rings = trace(path);
    if (rings) check_traced_size(*rings);
    return rings;
}

std::optional<Imported> import_file(const std::string& path, const TraceFn& trace) {
    if (is_image(path)) return import_image(path, trace);
    return import_drawing(path);
}

}  // namespace sources
