/*
 * Expands nested block references by depth-first recursion and hands every other shape to a
 * callback with its composed map. The entity loop and the reference step call each other: one
 * joins an entity's own map to the enclosing one, the other repeats the block's list for each
 * array cell. Both share a running total and a stack of open block names.
 */
#include "dxf_expand.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace geometry::dxf {

// The cell offset follows scaling and precedes rotation, so spacing is unscaled but the grid turns
// with the reference. For column 2, row 0, spacing 10, angle 90 and insertion at (5, 0), the base
// point goes to (20, 0), (0, 20), then (5, 20).
Affine insert_cell(const Insert& ins, const Point& base, int col, int row) {
    return translation(-base.x, -base.y)
        .then(scaling(ins.sx, ins.sy))
        .then(translation(col * ins.col_spacing, row * ins.row_spacing))
        .then(rotation_deg(ins.angle_deg))
        .then(translation(ins.at.x, ins.at.y));
}

namespace {

class Walk {
 public:
    Walk(const Drawing& d, const EntityVisit& v) : drawing_(d), visit_(v) {}

    const ExpandSkips& skips() const { return skips_; }

    void entities(const std::vector<Entity>& list, const Affine& outer) {
        for (const Entity& e : list) {
            count();
            const Affine placement = e.ocs.then(outer);
            if (const auto* ins = std::get_if<Insert>(&e.shape))
                insert(*ins, placement);
            else
                visit_(e.shape, placement);
        }
    }

 private:
    void count() {
        if (++placed_ > MAX_PLACED)
            throw std::runtime_error("DXF crtezot e pregolem: ima povekje od " + std::to_string(MAX_PLACED) +
                                     " elementi po razvivanjeto na blokovite.");
    }

    void insert(const Insert& ins, const Affine& placement) {
        const std::string key = block_key(ins.block);
        const auto it = drawing_.blocks.find(key);
        if (it == drawing_.blocks.end()) return;
        // Only open ancestors are checked, so a block may still be placed repeatedly side by side.
        if (std::find(path_.begin(), path_.end(), key) != path_.end()) return;
        if (path_.size() >= static_cast<std::size_t>(MAX_NESTING)) {
            ++skips_.deep;
            return;
        }
        // Counts below 1 act as 1, and long long keeps the product from overflowing int.
        const long long cols = std::max(1, ins.cols), rows = std::max(1, ins.rows);
        if (cols * rows > MAX_ARRAY) {
            ++skips_.array;
            return;
        }
        path_.push_back(key);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                // A cell counts even if its block is empty, so nested empty arrays also hit the
                // limit.
                count();
                entities(it->second.entities, insert_cell(ins, it->second.base, c, r).then(placement));
            }
        }
        path_.pop_back();
    }

    const Drawing& drawing_;
    const EntityVisit& visit_;
    std::vector<std::string> path_;  // blocks being expanded, outermost first
    std::size_t placed_ = 0;
    ExpandSkips skips_;
};

}  // namespace

ExpandSkips _dxf_entities(const Drawing& drawing, const EntityVisit& visit) {
    Walk walk(drawing, visit);
    walk.entities(drawing.model, Affine{});
    return walk.skips();
}

}  // namespace geometry::dxf
