// The self-test's DXF drawing, written through dxflib as a complete R2000 file: the header,
// the tables and blocks every new drawing carries, then the two entities of model space.
#include <dl_dxf.h>

#include <memory>
#include <stdexcept>

#include "selftest_stages.h"

namespace workbench {

namespace {

// Layer "0", colour, line width and line type all by layer.
DL_Attributes by_layer() { return DL_Attributes("0", 256, -1, "BYLAYER", 1.0); }

void write_tables(DL_Dxf& dxf, DL_WriterA& dw) {
    dw.sectionTables();
    dxf.writeVPort(dw);
    dw.tableLinetypes(3);
    dxf.writeLinetype(dw, DL_LinetypeData("BYBLOCK", "", 0, 0, 0.0));
    dxf.writeLinetype(dw, DL_LinetypeData("BYLAYER", "", 0, 0, 0.0));
    dxf.writeLinetype(dw, DL_LinetypeData("CONTINUOUS", "Solid line", 0, 0, 0.0));
    dw.tableEnd();
    dw.tableLayers(1);
    dxf.writeLayer(dw, DL_LayerData("0", 0), DL_Attributes("", DL_Codes::black, 100, "CONTINUOUS", 1.0));
    dw.tableEnd();
    dw.tableStyle(1);
    dxf.writeStyle(dw, DL_StyleData("Standard", 0, 0.0, 1.0, 0.0, 0, 2.5, "txt", ""));
    dw.tableEnd();
    dxf.writeView(dw);
    dxf.writeUcs(dw);
    dw.tableAppid(1);
    dxf.writeAppid(dw, "ACAD");
    dw.tableEnd();
    dxf.writeDimStyle(dw, 2.5, 1.25, 0.625, 0.625, 2.5);
    dxf.writeBlockRecord(dw);
    dw.tableEnd();
    dw.sectionEnd();
}

void write_blocks(DL_Dxf& dxf, DL_WriterA& dw) {
    dw.sectionBlocks();
    for (const char* name : {"*Model_Space", "*Paper_Space", "*Paper_Space0"}) {
        dxf.writeBlock(dw, DL_BlockData(name, 0, 0.0, 0.0, 0.0));
        dxf.writeEndBlock(dw, name);
    }
    dw.sectionEnd();
}

void write_entities(DL_Dxf& dxf, DL_WriterA& dw) {
    dw.sectionEntities();
    dxf.writeCircle(dw, DL_CircleData(0.0, 0.0, 0.0, 20.0), by_layer());
    // An R2000 file holds it as a lightweight polyline; flag 1 closes it.
    dxf.writePolyline(dw, DL_PolylineData(3, 0, 0, 1), by_layer());
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {50.0, 0.0}, {50.0, 50.0}})
        dxf.writeVertex(dw, DL_VertexData(x, y, 0.0, 0.0));
    dxf.writePolylineEnd(dw);
    dw.sectionEnd();
}

}  // namespace

void write_test_dxf(const std::string& path) {
    DL_Dxf dxf;
    const std::unique_ptr<DL_WriterA> dw(dxf.out(path.c_str(), DL_VERSION_2000));
    if (!dw) throw std::runtime_error("Fajlot ne moze da se zapise: " + path);
    dxf.writeHeader(*dw);
    dw->sectionEnd();
    write_tables(dxf, *dw);
    write_blocks(dxf, *dw);
    write_entities(dxf, *dw);
    dxf.writeObjects(*dw);
    dxf.writeObjectsEnd(*dw);
    dw->dxfEOF();
    dw->close();
}

}  // namespace workbench
