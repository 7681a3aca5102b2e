// The remembered parts of an object joined from others (weld, line-up): what splitting the
// joined object into pieces gives back.
#pragma once

#include <vector>

#include "cut_object.h"
#include "polyline.h"

// Sets obj's parts to copies of `sel` in their order, and its parts origin to the lower left
// corner of the box of `polys`, the joined contours in work-area coordinates.
void _remember_parts(geometry::CutObject& obj, const std::vector<geometry::CutObject>& sel,
                     const geometry::Polys& polys);
