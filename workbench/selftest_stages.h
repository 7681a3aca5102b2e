// The stages of the self-test, in the order it runs them. Each writes its report lines into the
// run and hands what later stages need through it; a failed check throws SelftestFailure.
#pragma once

#include <QString>
#include <array>
#include <nlohmann/json.hpp>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "polyline.h"

namespace workbench {

// A check of the self-test that did not hold. Remembers the calls that led to it.
class SelftestFailure : public std::runtime_error {
 public:
    explicit SelftestFailure(const std::string& message);
    const std::vector<std::string>& calls() const { return calls_; }

 private:
    std::vector<std::string> calls_;
};

struct SelftestRun {
    QString scratch;                 // the folder of "t.svg", "t.dxf" and the images
    std::vector<std::string> lines;  // the report so far
    geometry::Polys text;            // the text's contours with its base beam
    geometry::Polys inserted;        // the contours of the text with the inserted drawing
    nlohmann::ordered_json inserted_record;
};

// A new temporary folder that is left in place afterwards.
void make_scratch(SelftestRun& run);
void svg_import(SelftestRun& run);
void dxf_import(SelftestRun& run);
void text_contours(SelftestRun& run);
// Reads "t.svg" of the scratch folder as the drawing it inserts into a text.
void inserted_drawing(SelftestRun& run);
void project_round_trip(SelftestRun& run);
void image_tracing(SelftestRun& run);
void planning(SelftestRun& run);
void serial_ports(SelftestRun& run);
void simulated_machine(SelftestRun& run);

// Writes "t.dxf": a circle and a closed lightweight polyline in model space.
void write_test_dxf(const std::string& path);

struct SelftestStage {
    std::string_view name;  // names the stage in the text of an error
    void (*run)(SelftestRun&);
};

inline constexpr std::array<SelftestStage, 10> SELFTEST_STAGES = {{
    {"privremena papka", make_scratch},
    {"svg uvoz", svg_import},
    {"dxf uvoz", dxf_import},
    {"tekst", text_contours},
    {"vmetnat znak", inserted_drawing},
    {"proekt", project_round_trip},
    {"sliki", image_tracing},
    {"pat i G-kod", planning},
    {"seriski porti", serial_ports},
    {"virtuelna masina", simulated_machine},
}};

// Runs the stages in order until one throws; its error's diagnostic text becomes the last line.
// After all of them, the line "OK". Returns 0 when every stage passed, else 1.
int run_stages(SelftestRun& run, std::span<const SelftestStage> stages);

// The diagnostic text of the exception being handled: its kind, its message, the stage and, for
// a failed check, the calls that led to it. Call only from a catch block.
std::string current_error_text(std::string_view stage);

}  // namespace workbench
