// Chief header of the geometry module.
#pragma once

#include "cut_object.h"
#include "polyline.h"
