// Drawings written by dxflib's own writer, as the self-test and other programs built on it
// write them, read back through load_dxf.
#include <dl_dxf.h>
#include <dl_writer_ascii.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "dxf_reader.h"
#include "polyline.h"

namespace fs = std::filesystem;
using geometry::Box;
using geometry::Polys;

namespace {

// Writes, in inches: a line, a circle of r 2 at (5,5), a closed 4 x 4 square whose top edge
// bulges outwards by a half circle, and an arc.
void write_drawing(const std::string& path, DL_Codes::version version) {
    DL_Dxf dxf;
    std::unique_ptr<DL_WriterA> dw(dxf.out(path.c_str(), version));
    ASSERT_NE(dw, nullptr);
    dxf.writeHeader(*dw);
    dw->dxfString(9, "$INSUNITS");
    dw->dxfInt(70, 1);
    dw->sectionEnd();
    dw->sectionEntities();
    const DL_Attributes attr("0", 256, -1, "BYLAYER", 1.0);
    dxf.writeLine(*dw, DL_LineData(0, 0, 0, 10, 0, 0), attr);
    dxf.writeCircle(*dw, DL_CircleData(5, 5, 0, 2), attr);
    dxf.writePolyline(*dw, DL_PolylineData(4, 0, 0, 1), attr);
    dxf.writeVertex(*dw, DL_VertexData(20, 0, 0, 0));
    dxf.writeVertex(*dw, DL_VertexData(24, 0, 0, 0));
    dxf.writeVertex(*dw, DL_VertexData(24, 4, 0, 1));
    dxf.writeVertex(*dw, DL_VertexData(20, 4, 0, 0));
    dxf.writePolylineEnd(*dw);
    dxf.writeArc(*dw, DL_ArcData(40, 0, 0, 3, 0, 180), attr);
    dw->sectionEnd();
    dw->dxfEOF();
    dw->close();
}

double extent(const Box& b) { return std::max(b.max_x - b.min_x, b.max_y - b.min_y); }

}  // namespace

TEST(DxfWritten, DxflibWriterOutputReadsBackInMillimetres) {
    const fs::path dir = fs::temp_directory_path() / ("vm_dxf_written_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct Case {
        const char* name;
        DL_Codes::version version;
    };
    for (const Case& c : {Case{"R12", DL_Codes::AC1009}, Case{"R2000", DL_Codes::AC1015}}) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / (std::string(c.name) + ".dxf")).string();
        write_drawing(path, c.version);
        const Polys polys = geometry::load_dxf(path);
        ASSERT_EQ(polys.size(), 4u);
        EXPECT_EQ(polys[0], (geometry::Polyline{{0, 0}, {254, 0}}));

        // Chords stay within 0.02 drawing units, here inches, of the curve.
        const double dev = 0.02 * 25.4;
        const Box circle = geometry::bbox({polys[1]});
        EXPECT_NEAR(circle.min_x, 3 * 25.4, dev);
        EXPECT_NEAR(extent(circle), 4 * 25.4, 2 * dev);
        EXPECT_TRUE(geometry::is_closed(polys[1]));

        const Box square = geometry::bbox({polys[2]});
        EXPECT_TRUE(geometry::is_closed(polys[2]));
        EXPECT_NEAR(square.min_x, 20 * 25.4, 1e-9);
        EXPECT_NEAR(square.max_y, 6 * 25.4, dev);  // the half circle over the top edge

        const Box arc = geometry::bbox({polys[3]});
        EXPECT_NEAR(arc.min_x, 37 * 25.4, 1e-9);
        EXPECT_NEAR(arc.max_y, 3 * 25.4, dev);
    }
    fs::remove_all(dir);
}
