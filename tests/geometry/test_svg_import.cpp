// The real SVG drawings of the shared fixtures through the whole import, as the open command
// reads them: counts after joining, open lines dropped beside closed contours.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "import.h"

namespace fs = std::filesystem;

// Reads a tab-separated manifest, loads the file of each svg row with load_file and holds the
// result against the counts in that row. Loading and checking go in step: last_dropped is read
// right after the load it belongs to, before the next row.
TEST(SvgImport, ManifestCountsThroughLoadFile) {
    const fs::path dir = fs::path(VOLMARIN_FIXTURES) / "drawings";
    if (!fs::exists(dir / "manifest.tsv")) GTEST_SKIP() << "shared fixtures not found at " << dir;
    std::ifstream manifest(dir / "manifest.tsv");
    std::string line;
    std::getline(manifest, line);  // header
    int checked = 0;
    while (std::getline(manifest, line)) {
        std::istringstream row(line);
        std::string file, kind, source, what, box, closed_text, open_text;
        for (std::string* field : {&file, &kind, &source, &what, &box, &closed_text, &open_text}) {
            std::getline(row, *field, '\t');
        }
        if (kind != "svg") continue;
        const int want_closed = std::stoi(closed_text), want_open = std::stoi(open_text);
        const geometry::Polys got = geometry::load_file((dir / file).string());
        int closed = 0;
        for (const auto& p : got) closed += geometry::is_closed(p) ? 1 : 0;
        EXPECT_EQ(closed, want_closed) << file;
        // Closed contours push open lines out of the result, so the open count is then found in
        // last_dropped and the result holds closed rings only; without closed ones the open lines
        // themselves come back.
        if (want_closed > 0) {
            EXPECT_EQ(geometry::last_dropped, want_open) << file;
            EXPECT_EQ(static_cast<int>(got.size()), want_closed) << file;
        } else {
            EXPECT_EQ(static_cast<int>(got.size()), want_open) << file;
        }
        ++checked;
    }
    EXPECT_GT(checked, 0);
}
