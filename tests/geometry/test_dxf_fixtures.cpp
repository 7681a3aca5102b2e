// Real DXF drawings made by other tools, against the counts and boxes of independent readers
// listed in the shared manifest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dxf_reader.h"
#include "import.h"
#include "polyline.h"

namespace fs = std::filesystem;

namespace {

// VOLMARIN_FIXTURES is a macro that has to be defined as a path when this is compiled.
const fs::path DRAWINGS = fs::path(VOLMARIN_FIXTURES) / "drawings";

struct Row {
    std::string file;
    geometry::Box box;
    int closed = 0;
    int open = 0;
};

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    // std::getline yields nothing after a final tab, so an empty last column is dropped, while
    // empty columns in between are kept.
    for (std::string c; std::getline(ss, c, '\t');) cols.push_back(c);
    return cols;
}

// The manifest's rows of kind "dxf": file, kind, source, what, box, closed, open, notes.
std::vector<Row> dxf_rows() {
    std::ifstream in(DRAWINGS / "manifest.tsv");
    std::vector<Row> rows;
    std::string line;
    std::getline(in, line);  // column names
    while (std::getline(in, line)) {
        const auto cols = split_tabs(line);
        // Seven columns are enough because the notes come last and may be empty. The size check
        // must come first, since it guards the indexing that follows.
        if (cols.size() < 7 || cols[1] != "dxf") continue;
        Row r;
        r.file = cols[0];
        // One column holds the whole box as four numbers separated by spaces.
        std::istringstream box(cols[4]);
        box >> r.box.min_x >> r.box.min_y >> r.box.max_x >> r.box.max_y;
        r.closed = std::stoi(cols[5]);
        r.open = std::stoi(cols[6]);
        rows.push_back(r);
    }
    return rows;
}

}  // namespace

TEST(DxfFixtures, CountsAndBoxesMatchTheManifest) {
    if (!fs::exists(DRAWINGS / "manifest.tsv")) GTEST_SKIP() << "shared drawings not found at " << DRAWINGS;
    const auto rows = dxf_rows();
    // A manifest that is present but yields no rows fails, as the loop below would otherwise pass
    // without checking anything.
    ASSERT_FALSE(rows.empty());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        const geometry::Polys joined =
            geometry::simplify(geometry::join_polylines(geometry::load_dxf((DRAWINGS / r.file).string())));
        // Contours are counted after joining, since a drawing may store one outline as many
        // separate pieces.
        const int closed = static_cast<int>(std::count_if(joined.begin(), joined.end(), geometry::is_closed));
        EXPECT_EQ(closed, r.closed);
        EXPECT_EQ(static_cast<int>(joined.size()) - closed, r.open);

        const geometry::Box b = geometry::bbox(joined);
        // The tolerance grows with the drawing's longer side: 200 mm allows 0.05 + 0.2 = 0.25 mm.
        const double tol = 0.05 + 0.001 * std::max(r.box.max_x - r.box.min_x, r.box.max_y - r.box.min_y);
        EXPECT_NEAR(b.min_x, r.box.min_x, tol);
        EXPECT_NEAR(b.min_y, r.box.min_y, tol);
        EXPECT_NEAR(b.max_x, r.box.max_x, tol);
        EXPECT_NEAR(b.max_y, r.box.max_y, tol);
    }
}
