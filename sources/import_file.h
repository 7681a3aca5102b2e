// Opening one file as a new object, as the window's open command and the command-line program
// both do: a drawing through load_file, an image through a tracer the caller gives.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cut_object.h"
#include "polyline.h"

namespace sources {

// A file that cannot be opened; what() is the whole message, as the warning box shows it.
class ImportError : public std::runtime_error {
 public:
    using std::runtime_error::runtime_error;
};

// The new object (not yet placed) and the log lines that announce it.
struct Imported {
    geometry::CutObject obj;
    std::vector<std::string> log_lines;
    int dropped = 0;  // open lines the drawing lost
};

// Traces an image into rings in mm, lower left corner at (0, 0); empty when the operator
// cancelled. Throws when the image cannot be read.
using TraceFn = std::function<std::optional<geometry::Polys>(const std::string& path)>;

// The contours of a drawing, or of an image through the tracer, as its reader gives them;
// empty when the tracer gave nothing. The reader's and the tracer's errors reach the caller
// unchanged. import_file reads through it; the text dialog inserts what it gives.
std::optional<geometry::Polys> read_contours(const std::string& path, const TraceFn& trace);

// Reads a file's contours as read_contours does with the tracer given, or gives nothing when the
// operator cancelled the reading: the window reads off its thread, behind its progress dialog.
using ReadContoursFn =
    std::function<std::optional<std::optional<geometry::Polys>>(const std::string& path, const TraceFn& trace)>;

// The file as a new object named after it, or empty when the trace gave nothing. Throws
// ImportError with the open command's message when the file cannot be read or holds nothing
// to cut.
std::optional<Imported> import_file(const std::string& path, const TraceFn& trace);

}  // namespace sources
