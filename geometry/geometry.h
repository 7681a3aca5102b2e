// Chief header of the geometry module: polylines and cut objects, import of drawings, kerf and
// pieces, the cut path planner, the G-code writer and the helpers the workbench and the
// command-line cutter share.
#pragma once

#include "cut_job.h"
#include "cut_object.h"
#include "gcode.h"
#include "import.h"
#include "kerf.h"
#include "planner.h"
#include "polyline.h"
