/*
 * Fills the two fields of a joined object that let it be split again.
 */
#include "remembered_parts.h"

void _remember_parts(geometry::CutObject& obj, const std::vector<geometry::CutObject>& sel,
                     const geometry::Polys& polys) {
    obj.parts = sel;
    const geometry::Box box = geometry::bbox(polys);
    obj.parts_origin = geometry::Point{box.min_x, box.min_y};
}
