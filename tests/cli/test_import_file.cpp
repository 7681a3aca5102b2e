// Opening one file as a new object, the front both the window's open command and the
// command-line program go through: real drawings of our own, and images through tracers that
// stand for the trace dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "import_file.h"

namespace fs = std::filesystem;
using geometry::Polys;
using sources::import_file;
using sources::ImportError;
using sources::TraceFn;

namespace {

const std::string DATA = VOLMARIN_TEST_DATA;

const std::string DROPPED_2 =
    "  Ignorirani 2 otvoreni linii (oznaki, krstinja) - zicata ne moze da gi sece bez da go presece materijalot.";

// A drawing must never reach the tracer.
const TraceFn NO_TRACE = [](const std::string& path) -> std::optional<Polys> {
    // FAIL returns without a value and would not compile in this lambda; ADD_FAILURE records the
    // failure and lets it go on to return no rings.
    ADD_FAILURE() << "traced " << path;
    return std::nullopt;
};

// The ImportError's message, or "" when nothing was thrown.
std::string import_error(const std::string& path, const TraceFn& trace) {
    // Only ImportError is caught. Any other exception leaves the helper and fails the test, so the
    // callers also check that errors arrive as this type. An import that returns no object gives
    // "" as well.
    try {
        import_file(path, trace);
    } catch (const ImportError& ex) {
        return ex.what();
    }
    return "";
}

}  // namespace

TEST(ImportFile, SvgBecomesAnObjectNamedAfterTheFile) {
    const std::optional<sources::Imported> im = import_file(DATA + "/o_and_square.svg", NO_TRACE);
    // Stops the test on an empty result, which the lines below would otherwise dereference.
    ASSERT_TRUE(im);
    EXPECT_EQ(im->obj.name, "o_and_square.svg");
    EXPECT_EQ(im->obj.base.size(), 3u);
    // The open line is counted apart from the 3 contours, and it is what adds the second line to
    // the log.
    EXPECT_EQ(im->dropped, 1);
    EXPECT_EQ(im->log_lines.front(), "Vneseno: o_and_square.svg  (80.0 x 30.0 mm, 3 konturi)");
    EXPECT_EQ(im->log_lines.size(), 2u);
    EXPECT_EQ(im->obj.x, 0.0);  // placing is the caller's
    EXPECT_EQ(im->obj.y, 0.0);
}

TEST(ImportFile, DxfWithOpenLinesSaysHowManyWereDropped) {
    const std::optional<sources::Imported> im = import_file(DATA + "/frame_and_marks.dxf", NO_TRACE);
    ASSERT_TRUE(im);
    EXPECT_EQ(im->obj.base.size(), 2u);  // the frame and its round hole
    EXPECT_EQ(im->dropped, 2);
    EXPECT_EQ(im->log_lines,
              (std::vector<std::string>{"Vneseno: frame_and_marks.dxf  (100.0 x 60.0 mm, 2 konturi)", DROPPED_2}));

    // The count belongs to the file just read, not to the one before.
    const std::optional<sources::Imported> clean = import_file(DATA + "/bar.dxf", NO_TRACE);
    ASSERT_TRUE(clean);
    EXPECT_EQ(clean->dropped, 0);
    // With nothing dropped the log is the one line about the import; the note on open lines is
    // left out altogether.
    EXPECT_EQ(clean->log_lines, std::vector<std::string>{"Vneseno: bar.dxf  (120.0 x 20.0 mm, 1 konturi)"});
}

TEST(ImportFile, FilesThatGiveNothingToCutAreImportErrors) {
    const fs::path text = fs::temp_directory_path() / "volmarin-import-file-notes.txt";
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before import_file opens it.
    std::ofstream(text) << "not a drawing\n";
    struct Row {
        const char* name;
        std::string path;
        std::string message;  // the whole message, or its start when `whole` is false
        bool whole;
    };
    // For the missing file only the start of the message is fixed: the heading, the path and the
    // blank line. The reason after them is left open.
    const std::string missing = DATA + "/nothere.dxf";
    const std::string nothing = DATA + "/nothing.svg";
    const Row rows[] = {
        {"missing file", missing, "Ne mozam da go otvoram fajlot:\n" + missing + "\n\n", false},
        {"not a drawing", text.string(),
         "Ne mozam da go otvoram fajlot:\n" + text.string() + "\n\nPodrzani se samo SVG i DXF fajlovi.", true},
        {"text only", nothing,
         "Vo fajlot nema linii za secenje:\n" + nothing +
             "\n\nAko ima tekst, pretvori go vo pateki (vo Inkscape: Path > Object to Path).",
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string message = import_error(row.path, NO_TRACE);
        if (row.whole) {
            EXPECT_EQ(message, row.message);
        } else {
            // rfind with position 0 can match only at the very start, so this means "begins with";
            // the size check after it asks for some reason behind the path.
            EXPECT_EQ(message.rfind(row.message, 0), 0u) << message;
            EXPECT_GT(message.size(), row.message.size()) << "no reason after the path";
        }
    }
    fs::remove(text);
}

TEST(ImportFile, ImageGoesThroughTheTracer) {
    const std::string png = DATA + "/letters_ab8.png";
    std::vector<std::string> asked;
    // Closed rings repeat their first point at the end. The second lies inside the first, so the
    // size in the log is that of the outer ring, 40.0 x 20.0, while both count as contours.
    const Polys rings{{{0, 0}, {40, 0}, {40, 20}, {0, 20}, {0, 0}}, {{5, 5}, {10, 5}, {10, 10}, {5, 10}, {5, 5}}};
    const TraceFn tracer = [&](const std::string& path) -> std::optional<Polys> {
        asked.push_back(path);
        return rings;
    };
    const std::optional<sources::Imported> im = import_file(png, tracer);
    // Comparing with a list of one shows that the tracer was called exactly once, and with the
    // full path, although the object is named after the file alone.
    EXPECT_EQ(asked, std::vector<std::string>{png});
    ASSERT_TRUE(im);
    EXPECT_EQ(im->obj.name, "letters_ab8.png");
    EXPECT_EQ(im->obj.base, rings);
    EXPECT_EQ(im->dropped, 0);
    EXPECT_EQ(im->log_lines,
              std::vector<std::string>{"Kontura od slika: letters_ab8.png  (40.0 x 20.0 mm, 2 konturi)"});
}

TEST(ImportFile, ImageTracedToNothingGivesNoObject) {
    const std::string png = DATA + "/letters_ab8.png";
    // A cancelled trace (no value) and a trace without rings (an empty list) must end alike: no
    // object and no ImportError, since giving up on an image is not a failure.
    const TraceFn cancelled = [](const std::string&) -> std::optional<Polys> { return std::nullopt; };
    const TraceFn empty = [](const std::string&) -> std::optional<Polys> { return Polys{}; };
    EXPECT_FALSE(import_file(png, cancelled));
    EXPECT_FALSE(import_file(png, empty));
}

TEST(ImportFile, TracerFailureIsAnImportErrorWithItsReason) {
    const std::string png = DATA + "/letters_ab8.png";
    // The tracer throws a plain runtime_error. import_file has to turn it into an ImportError that
    // puts its own heading and the path before the original text.
    const TraceFn failing = [](const std::string&) -> std::optional<Polys> {
        throw std::runtime_error("Slikata ne moze da se procita.");
    };
    EXPECT_EQ(import_error(png, failing),
              "Ne mozam da ja otvoram slikata:\n" + png + "\n\nSlikata ne moze da se procita.");
}

// A thin picture traced to a width grows tall: past the drawings' coordinate limit it is
// refused like a drawing, with the same reason.
TEST(ImportFile, TracedImagePastTheCoordinateLimitIsRefused) {
    const std::string png = DATA + "/letters_ab8.png";
    const TraceFn tall = [](const std::string&) -> std::optional<Polys> {
        // The width of 10000 mm is within the limit; the height of 2.5e6 mm is past 1000000 mm and
        // causes the refusal.
        return Polys{{{0, 0}, {10000, 0}, {10000, 2.5e6}, {0, 2.5e6}, {0, 0}}};
    };
    EXPECT_EQ(import_error(png, tall),
              "Ne mozam da ja otvoram slikata:\n" + png + "\n\nCrtezot ima koordinata nad 1000000 mm.");
    const TraceFn at_limit = [](const std::string&) -> std::optional<Polys> {
        // Exactly 1e6 mm must still pass, so the limit is the last value allowed and only a
        // coordinate above it is refused.
        return Polys{{{0, 0}, {10, 0}, {10, 1e6}, {0, 1e6}, {0, 0}}};
    };
    EXPECT_TRUE(import_file(png, at_limit));
}
