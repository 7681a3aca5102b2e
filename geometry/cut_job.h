// What the workbench and the command-line cutter share between the objects and the file:
// placement of new objects, the contours to plan, the plan, the time estimate, the texts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cut_fields.h"
#include "cut_object.h"
#include "motion_time.h"
#include "planner.h"
#include "polyline.h"

namespace geometry {

using LogFn = std::function<void(const std::string&)>;

// Centres a new object on the work area (negative when it is larger than the area).
void place_new(CutObject& obj, double area_w, double area_h);

// One object's world contours, compensated for the kerf when it is not 0. When the
// compensation fails, logs "Kerf ne uspea za {name}: {error}" and gives them without kerf.
Polys object_contours(const CutObject& obj, double kerf, const LogFn& log);
// The contours of all objects in document order, each object compensated on its own.
Polys cut_contours(const std::vector<CutObject>& objects, double kerf, const LogFn& log);

// The plan of the contours with the settings; no contours give an empty path.
CutPath plan_cut(const Polys& contours, const CutSettings& s);
std::vector<std::string> cut_gcode(const CutPath& segs, const CutSettings& s);

// Estimated minutes of the cut on a controller with the motion settings `m`: the path's moves
// as the controller's planner runs them at the feed, plus the dwell.
double estimate_minutes(const CutPath& segs, const CutSettings& s, const MotionSettings& m);

// What the preview label and the command-line program say about a plan.
struct PlanSummary {
    double length = 0.0;        // mm
    double minutes = 0.0;       // the estimate of estimate_minutes
    bool outside_area = false;  // a path point lies outside the work area (beyond 0.01 mm)
};
PlanSummary summarize(const CutPath& segs, const CutSettings& s, const MotionSettings& m);
// Whole millimetres, halves to even: the figure of "Dolzina na rez: N mm".
std::string whole_mm(double length);

// The G-code file's text: lines joined by "\n" with a final "\n". Throws
// std::runtime_error when a line holds a byte outside ASCII.
std::string gcode_file_text(const std::vector<std::string>& lines);

// "m:ss" or "h:mm:ss", rounded to whole seconds (halves to even).
std::string fmt_time(double minutes);

// Log lines of the open command.
std::string imported_line(const std::string& name, const Point& size, size_t contours);
std::string dropped_line(int dropped);
std::string traced_line(const std::string& name, const Point& size, size_t contours);

}  // namespace geometry
