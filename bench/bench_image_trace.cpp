// Tracing speed on a logo-like and a noisy photo-like 1000 x 1000 mask, image reading, and
// potrace on the same bitmaps (as PBM) in the same run for comparison. With
// VOLMARIN_BENCH_IMAGES set to a folder, the bitmaps are left there as PNG and PBM.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "image_trace.h"

extern char** environ;

namespace {

constexpr int SIDE = 1000;

// Large shapes with holes and text-sized strokes, black on white.
QImage logo_image() {
    QImage img(SIDE, SIDE, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    QPainterPath ring;
    ring.setFillRule(Qt::OddEvenFill);
    ring.addEllipse(QPointF(300, 300), 220, 220);
    ring.addEllipse(QPointF(300, 300), 110, 110);
    p.drawPath(ring);
    QPainterPath plate;
    plate.setFillRule(Qt::OddEvenFill);
    plate.addRoundedRect(QRectF(580, 90, 340, 420), 40, 40);
    plate.addRect(QRectF(640, 150, 90, 120));
    plate.addRect(QRectF(770, 150, 90, 120));
    plate.addEllipse(QPointF(750, 400), 60, 60);
    p.drawPath(plate);
    p.setPen(QPen(Qt::black, 9, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 6; ++i) p.drawLine(QPointF(80 + i * 30, 600), QPointF(160 + i * 30, 720));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(90);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(60, 740, 900, 120), Qt::AlignCenter, QStringLiteral("VOLMARIN 3.0"));
    font.setPixelSize(40);
    p.setFont(font);
    p.drawText(QRectF(60, 870, 900, 80), Qt::AlignCenter, QStringLiteral("hot wire foam cutting"));
    return img;
}

// A smooth random field (white noise blurred by repeated box filters) cut at its median.
sources::Mask noisy_mask() {
    std::mt19937 rng(2026);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> f(static_cast<std::size_t>(SIDE) * SIDE);
    for (float& v : f) v = u(rng);
    auto blur = [&](int stride_a, int stride_b) {
        const int r = 4;
        std::vector<float> out(f.size());
        for (int a = 0; a < SIDE; ++a)
            for (int b = 0; b < SIDE; ++b) {
                float s = 0;
                for (int k = std::max(0, b - r); k <= std::min(SIDE - 1, b + r); ++k)
                    s += f[static_cast<std::size_t>(a) * stride_a + static_cast<std::size_t>(k) * stride_b];
                out[static_cast<std::size_t>(a) * stride_a + static_cast<std::size_t>(b) * stride_b] = s;
            }
        f.swap(out);
    };
    for (int pass = 0; pass < 3; ++pass) {
        blur(SIDE, 1);
        blur(1, SIDE);
    }
    std::vector<float> sorted = f;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const float median = sorted[sorted.size() / 2];
    sources::Mask m{SIDE, SIDE, std::vector<std::uint8_t>(f.size())};
    std::transform(f.begin(), f.end(), m.cells.begin(), [&](float v) { return v < median ? 1 : 0; });
    return m;
}

void write_pbm(const sources::Mask& m, const std::string& path);

// Black shape pixels on white.
QImage mask_image(const sources::Mask& m) {
    QImage img(m.width, m.height, QImage::Format_Grayscale8);
    for (int r = 0; r < m.height; ++r) {
        uchar* row = img.scanLine(r);
        for (int c = 0; c < m.width; ++c) row[c] = m.cells[static_cast<std::size_t>(r) * m.width + c] ? 0 : 255;
    }
    return img;
}

// The bitmaps of the run, written once as PNG and PBM into a temporary folder, or into the
// folder VOLMARIN_BENCH_IMAGES names, for the whole-process comparison of bench/image_process.sh.
struct Fixtures {
    Fixtures() {
        logo.save(QString::fromStdString(logo_png));
        mask_image(noisy).save(QString::fromStdString(noisy_png));
        write_pbm(logo_mask, logo_pbm);
        write_pbm(noisy, noisy_pbm);
    }
    std::string in_folder(const char* name) const {
        const QString kept = qEnvironmentVariable("VOLMARIN_BENCH_IMAGES");
        return (kept.isEmpty() ? dir.filePath(QString::fromLatin1(name))
                               : QDir(kept).filePath(QString::fromLatin1(name)))
            .toStdString();
    }
    QTemporaryDir dir;
    QImage logo = logo_image();
    sources::Mask logo_mask = sources::make_mask(logo);
    sources::Mask noisy = noisy_mask();
    std::string logo_png = in_folder("logo.png");
    std::string logo_pbm = in_folder("logo.pbm");
    std::string noisy_png = in_folder("noisy.png");
    std::string noisy_pbm = in_folder("noisy.pbm");
    std::string svg_out = dir.filePath(QStringLiteral("out.svg")).toStdString();
};

void write_pbm(const sources::Mask& m, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P4\n" << m.width << ' ' << m.height << '\n';
    const int row_bytes = (m.width + 7) / 8;
    std::vector<char> row(static_cast<std::size_t>(row_bytes));
    for (int r = 0; r < m.height; ++r) {
        std::fill(row.begin(), row.end(), 0);
        for (int c = 0; c < m.width; ++c)
            if (m.cells[static_cast<std::size_t>(r) * m.width + c]) row[c / 8] |= static_cast<char>(0x80 >> (c % 8));
        out.write(row.data(), row_bytes);
    }
}

Fixtures& fixtures() {
    static Fixtures f;
    return f;
}

// Runs potrace with its defaults, SVG output; false when it could not be run.
bool run_potrace(const std::string& pbm, const std::string& out) {
    std::vector<std::string> args{"potrace", "-b", "svg", "-o", out, pbm};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "potrace", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Closed subpaths in potrace's SVG: each ends with "z" inside a d attribute.
int potrace_paths(const std::string& svg_path) {
    std::ifstream in(svg_path);
    const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int n = 0;
    for (std::size_t at = svg.find(" d=\""); at != std::string::npos; at = svg.find(" d=\"", at + 1)) {
        const std::size_t end = svg.find('"', at + 4);
        n += static_cast<int>(std::count(svg.begin() + static_cast<std::ptrdiff_t>(at),
                                         svg.begin() + static_cast<std::ptrdiff_t>(end), 'z'));
    }
    return n;
}

// Outside the timed loop: potrace must find as many outlines as trace does with every speck
// kept (potrace drops only specks of 2 px or less, and the logo has none).
void check_agreement(benchmark::State& state, const sources::Mask& m, const std::string& pbm) {
    const auto ours = static_cast<int>(sources::trace(m, 2, 0.0).size());
    state.counters["rings_speck0"] = ours;
    if (!run_potrace(pbm, fixtures().svg_out)) return;
    const int theirs = potrace_paths(fixtures().svg_out);
    state.counters["potrace_paths"] = theirs;
    if (theirs != ours) state.SkipWithError("trace and potrace found different numbers of outlines");
}

template <class F>
double seconds_of(F f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Outside the timed loop: our trace time over potrace's (process start and SVG output included,
// as potrace is used) on the same bitmap, taken in turns so that both meet the same load; the
// medians and the minimums of 7 turns, and our own in milliseconds.
void ratio_to_potrace(benchmark::State& state, const sources::Mask& m, const std::string& pbm, double speck) {
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int turn = 0; turn < 7; ++turn) {
        bool ran = true;
        theirs.push_back(seconds_of([&] { ran = run_potrace(pbm, fixtures().svg_out); }));
        if (!ran) return;
        ours.push_back(seconds_of([&] { benchmark::DoNotOptimize(sources::trace(m, 2, speck).size()); }));
    }
    state.counters["vs_potrace"] = median(ours) / median(theirs);
    state.counters["vs_potrace_min"] =
        *std::min_element(ours.begin(), ours.end()) / *std::min_element(theirs.begin(), theirs.end());
    state.counters["ms_min"] = 1e3 * *std::min_element(ours.begin(), ours.end());
    state.counters["ms_median"] = 1e3 * median(ours);
    state.counters["potrace_ms_min"] = 1e3 * *std::min_element(theirs.begin(), theirs.end());
    state.counters["potrace_ms_median"] = 1e3 * median(theirs);
}

void BM_trace_logo(benchmark::State& state) {
    const sources::Mask& m = fixtures().logo_mask;
    std::size_t rings = 0;
    for (auto _ : state) rings = sources::trace(m).size();
    state.counters["rings"] = static_cast<double>(rings);
    check_agreement(state, m, fixtures().logo_pbm);
    ratio_to_potrace(state, m, fixtures().logo_pbm, 0.1);
}

// The noisy mask with the default speck (0.1 %) or with speck 0 (range argument 0).
void BM_trace_noisy(benchmark::State& state) {
    const sources::Mask& m = fixtures().noisy;
    const double speck = state.range(0) == 0 ? 0.0 : 0.1;
    std::size_t rings = 0;
    for (auto _ : state) rings = sources::trace(m, 2, speck).size();
    state.counters["rings"] = static_cast<double>(rings);
    ratio_to_potrace(state, m, fixtures().noisy_pbm, speck);
    if (run_potrace(fixtures().noisy_pbm, fixtures().svg_out))
        state.counters["potrace_paths"] = potrace_paths(fixtures().svg_out);
}

void BM_potrace(benchmark::State& state, const std::string& pbm) {
    for (auto _ : state) {
        if (!run_potrace(pbm, fixtures().svg_out)) {
            state.SkipWithError("potrace could not be run (apt-get install potrace)");
            break;
        }
    }
}

void BM_potrace_logo(benchmark::State& state) { BM_potrace(state, fixtures().logo_pbm); }
void BM_potrace_noisy(benchmark::State& state) { BM_potrace(state, fixtures().noisy_pbm); }

void BM_load_and_mask(benchmark::State& state) {
    const QString path = QString::fromStdString(fixtures().logo_png);
    for (auto _ : state) {
        const sources::LoadedImage img = sources::load_image(path);
        benchmark::DoNotOptimize(sources::make_mask(img.arr).cells.data());
    }
}

// The same mask from the picture's 8-bit pixels, without the float array.
void BM_read_and_mask_8bit(benchmark::State& state) {
    const QString path = QString::fromStdString(fixtures().logo_png);
    for (auto _ : state) benchmark::DoNotOptimize(sources::make_mask(sources::read_image(path)).cells.data());
}

BENCHMARK(BM_trace_logo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_potrace_logo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_trace_noisy)->Arg(1)->Arg(0)->ArgName("speck_default")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_potrace_noisy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_load_and_mask)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_and_mask_8bit)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // fonts for the logo's text
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
