// Text generation speed: a three-line sign of 200 characters on a base beam, the text dialog's
// preview of that sign as typing rebuilds it, splitting a 50-letter text into letters, and
// planning the sign in the automatic mode with a kerf.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <stdexcept>
#include <string>

#include "cut_job.h"
#include "kerf.h"
#include "text_dialog.h"
#include "text_parts.h"
#include "text_tool.h"

namespace {

// 66 + 1 + 66 + 1 + 66 characters.
const std::string SIGN_TEXT =
    "DOBREDOJDOVTE VO NASIOT GRAD - SREKNA NOVA GODINA I SITE PRAZNICI!\n"
    "Otvoreno sekoj den od 8 do 22 casot, vo nedela od 10 do 18 casot!!\n"
    "AVTOSERVIS I PERALNICA ZA VOZILA * TEL. 02 123 456 * PARKING 50 m.";

nlohmann::ordered_json sign_record() {
    nlohmann::ordered_json p = sources::DEFAULT_PARAMS;
    p["text"] = SIGN_TEXT;
    p["height"] = 40.0;
    p["align"] = 1;
    p["base"] = true;
    return p;
}

void BM_sign_with_base(benchmark::State& state) {
    const nlohmann::ordered_json p = sign_record();
    if (sources::to_u32(SIGN_TEXT).size() != 200) throw std::logic_error("the sign should have 200 characters");
    std::size_t rings = 0;
    for (auto _ : state) {
        geometry::Polys polys = sources::make_text_polys(p);
        rings = polys.size();
        benchmark::DoNotOptimize(polys);
    }
    state.counters["rings"] = static_cast<double>(rings);
}

// What the dialog does when its 150 ms timer fires: the record read back from the editor and
// the fields, the contours generated, drawn and fitted, the size label and OK set.
void BM_dialog_preview_sign_with_base(benchmark::State& state) {
    sources::TextDialog dlg(nullptr, sign_record());
    if (dlg.polys().empty()) throw std::logic_error("the sign should have contours");
    for (auto _ : state) {
        dlg.update_preview();
        benchmark::DoNotOptimize(dlg.polys().data());
    }
    state.counters["rings"] = static_cast<double>(dlg.polys().size());
}

void BM_split_letters(benchmark::State& state) {
    nlohmann::ordered_json p = sources::DEFAULT_PARAMS;
    p["text"] = "SREKNA NOVA GODINA\nDOBREDOJDOVTE\nVO NASIOT MAL GRAD 2027!!";
    std::size_t parts = 0;
    for (auto _ : state) {
        const std::vector<sources::TextPart> letters = sources::split_parts(p, "letters");
        parts = letters.size();
        benchmark::DoNotOptimize(letters);
    }
    if (parts != 50) throw std::logic_error("the split text should have 50 letters");
    state.counters["letters"] = static_cast<double>(parts);
}

void BM_plan_sign_auto_kerf_1(benchmark::State& state) {
    geometry::CutObject sign("Tekst", sources::make_text_polys(sign_record()));
    geometry::CutSettings cut;
    cut.kerf = 1.0;
    cut.mode = "auto";
    cut.area_w = 3000.0;
    cut.area_h = 1000.0;
    geometry::place_new(sign, cut.area_w, cut.area_h);
    std::size_t segments = 0;
    for (auto _ : state) {
        const geometry::Polys contours = geometry::cut_contours({sign}, cut.kerf, [](const std::string&) {});
        const geometry::CutPath path = geometry::plan_cut(contours, cut);
        segments = path.size();
        benchmark::DoNotOptimize(path);
    }
    state.counters["segments"] = static_cast<double>(segments);
}

BENCHMARK(BM_sign_with_base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dialog_preview_sign_with_base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_split_letters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plan_sign_auto_kerf_1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);  // glyph outlines need it, and the dialog its widgets
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
