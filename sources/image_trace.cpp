#include "image_trace.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "geos.h"

namespace sources {

using geometry::Point;
using geometry::Polyline;
using geometry::Polys;
namespace geos = geometry::geos;

namespace {

bool ends_with_ci(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), s.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

bool is_image(std::string_view path) {
    return std::any_of(IMAGE_EXT.begin(), IMAGE_EXT.end(),
                       [&](std::string_view ext) { return ends_with_ci(path, ext); });
}

bool is_image(const QString& path) {
    const QByteArray utf8 = path.toUtf8();
    return is_image(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

// ---- reading ----

PixelArray pixel_array(const QImage& image) {
    const QImage rgba = image.format() == QImage::Format_RGBA8888
                            ? image
                            : image.convertToFormat(QImage::Format_RGBA8888);
    PixelArray arr{rgba.width(), rgba.height(), {}};
    const std::size_t row_bytes = static_cast<std::size_t>(arr.width) * 4;
    arr.data.resize(row_bytes * static_cast<std::size_t>(arr.height));
    for (int r = 0; r < arr.height; ++r) {
        const uchar* src = rgba.constScanLine(r);
        std::copy(src, src + row_bytes, arr.data.begin() + static_cast<std::ptrdiff_t>(row_bytes * r));
    }
    return arr;
}

LoadedImage load_image(const QString& path) {
    QImage image(path);
    if (image.isNull()) throw ImageError("Slikata ne moze da se procita.");
    if (std::max(image.width(), image.height()) > MAX_PX)
        image = image.scaled(MAX_PX, MAX_PX, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_RGBA8888);
    PixelArray arr = pixel_array(image);
    return {std::move(image), std::move(arr)};
}

// ---- classification ----

namespace {

std::vector<float> opacity_of(const PixelArray& arr) {
    std::vector<float> a(arr.data.size() / 4);
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = arr.data[4 * i + 3] / 255.0f;
    return a;
}

// BT.601 luma composited over white.
std::vector<float> luminance_of(const PixelArray& arr, const std::vector<float>& a) {
    std::vector<float> lum(a.size());
    for (std::size_t i = 0; i < lum.size(); ++i) {
        const float* p = &arr.data[4 * i];
        const float y = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
        lum[i] = y * a[i] + 255.0f * (1.0f - a[i]);
    }
    return lum;
}

bool mostly_transparent(const std::vector<float>& a) {
    if (a.empty()) return false;
    const auto clear = std::count_if(a.begin(), a.end(), [](float v) { return v < 0.5f; });
    return static_cast<double>(clear) / static_cast<double>(a.size()) > 0.02;
}

template <class Pred>
std::vector<std::uint8_t> classify(const std::vector<float>& v, Pred is_shape) {
    std::vector<std::uint8_t> out(v.size());
    std::transform(v.begin(), v.end(), out.begin(), [&](float x) { return is_shape(x) ? 1 : 0; });
    return out;
}

}  // namespace

Mask make_mask(const PixelArray& arr, std::string_view source, double threshold, bool invert) {
    const std::vector<float> a = opacity_of(arr);
    if (source == "auto") source = mostly_transparent(a) ? "alpha" : "dark";
    Mask m{arr.width, arr.height, {}};
    if (source == "alpha") {
        m.cells = classify(a, [](float v) { return v > 0.5f; });
    } else {
        const std::vector<float> lum = luminance_of(arr, a);
        if (source == "light")
            m.cells = classify(lum, [threshold](float v) { return v > threshold; });
        else
            m.cells = classify(lum, [threshold](float v) { return v < threshold; });
    }
    if (invert)
        std::transform(m.cells.begin(), m.cells.end(), m.cells.begin(), [](std::uint8_t c) { return c ^ 1; });
    return m;
}

// ---- smoothing ----

Polyline _chaikin(const Polyline& pts, int n) {
    Polyline cur = pts;
    for (int pass = 0; pass < n && !cur.empty(); ++pass) {
        Polyline next;
        next.reserve(cur.size() * 2);
        for (std::size_t i = 0; i < cur.size(); ++i) {
            const Point& p = cur[i];
            const Point& q = cur[(i + 1) % cur.size()];
            next.push_back({0.75 * p.x + 0.25 * q.x, 0.75 * p.y + 0.25 * q.y});
            next.push_back({0.25 * p.x + 0.75 * q.x, 0.25 * p.y + 0.75 * q.y});
        }
        cur = std::move(next);
    }
    return cur;
}

// ---- tracing ----

namespace {

// Shape pixels of one row from column s (inclusive) to e (exclusive).
struct Run {
    int s = 0;
    int e = 0;
    friend bool operator==(const Run&, const Run&) = default;
};

// The same run over rows top..bottom (inclusive, row 0 at the top).
struct Block {
    Run run;
    int top = 0;
    int bottom = 0;
};

// The mask holds only 0 and 1, so memchr finds both edges of a run.
std::vector<Run> row_runs(const std::uint8_t* row, int width) {
    std::vector<Run> runs;
    const std::uint8_t* end = row + width;
    const std::uint8_t* p = row;
    while (p < end) {
        const void* start = std::memchr(p, 1, static_cast<std::size_t>(end - p));
        if (!start) break;
        const auto* s = static_cast<const std::uint8_t*>(start);
        const void* stop = std::memchr(s, 0, static_cast<std::size_t>(end - s));
        const auto* e = stop ? static_cast<const std::uint8_t*>(stop) : end;
        runs.push_back({static_cast<int>(s - row), static_cast<int>(e - row)});
        p = e;
    }
    return runs;
}

// Runs repeated unchanged in consecutive rows become one taller block: the union is the same
// and GEOS has far fewer rectangles to merge.
std::vector<Block> run_blocks(const Mask& mask) {
    std::vector<Block> done;
    std::vector<Block> open;
    std::vector<Block> still_open;
    for (int r = 0; r < mask.height; ++r) {
        const std::vector<Run> runs = row_runs(&mask.cells[static_cast<std::size_t>(r) * mask.width], mask.width);
        still_open.clear();
        auto o = open.begin();
        for (const Run& run : runs) {
            for (; o != open.end() && o->run.s < run.s; ++o) done.push_back(*o);
            if (o != open.end() && o->run == run) {
                still_open.push_back({run, o->top, r});
                ++o;
            } else {
                still_open.push_back({run, r, r});
            }
        }
        done.insert(done.end(), o, open.end());
        open.swap(still_open);
    }
    done.insert(done.end(), open.begin(), open.end());
    return done;
}

// Every x at which a horizontal block edge starts or ends, per line between rows (line r is the
// top edge of row r), sorted.
std::vector<std::vector<int>> edge_ends(const std::vector<Block>& blocks, int height) {
    std::vector<std::vector<int>> xs(static_cast<std::size_t>(height) + 1);
    for (const Block& b : blocks) {
        for (const int line : {b.top, b.bottom + 1}) {
            xs[static_cast<std::size_t>(line)].push_back(b.run.s);
            xs[static_cast<std::size_t>(line)].push_back(b.run.e);
        }
    }
    for (std::vector<int>& line : xs) {
        std::sort(line.begin(), line.end());
        line.erase(std::unique(line.begin(), line.end()), line.end());
    }
    return xs;
}

// The block as a counter-clockwise rectangle with a vertex wherever a neighbouring block's
// edge ends on its top or bottom side, so that shared edges match vertex for vertex.
Polyline block_ring(const Block& b, int height, const std::vector<std::vector<int>>& ends) {
    const double y0 = height - b.bottom - 1;
    const double y1 = height - b.top;
    const std::vector<int>& below = ends[static_cast<std::size_t>(b.bottom) + 1];
    const std::vector<int>& above = ends[static_cast<std::size_t>(b.top)];
    Polyline ring{{double(b.run.s), y0}};
    for (auto x = std::upper_bound(below.begin(), below.end(), b.run.s); x != below.end() && *x < b.run.e; ++x)
        ring.push_back({double(*x), y0});
    ring.push_back({double(b.run.e), y0});
    ring.push_back({double(b.run.e), y1});
    const auto first = std::upper_bound(above.begin(), above.end(), b.run.s);
    const auto last = std::lower_bound(first, above.end(), b.run.e);
    for (auto x = last; x != first; --x) ring.push_back({double(*(x - 1)), y1});
    ring.push_back({double(b.run.s), y1});
    ring.push_back(ring.front());
    return ring;
}

// The blocks do not overlap and their shared edges are noded alike, so they form a coverage
// that GEOS unites about twice as fast as by general overlay. Its coverage union cannot
// assemble rings that touch themselves at a vertex (pixels meeting only at a corner around a
// hole); those masks take the general unary union, which gives the same area.
geos::Geom united_blocks(const geos::Context& ctx, const std::vector<Block>& blocks, int height) {
    const std::vector<std::vector<int>> ends = edge_ends(blocks, height);
    std::vector<geos::Geom> rects;
    rects.reserve(blocks.size());
    for (const Block& b : blocks) rects.push_back(ctx.polygon(block_ring(b, height, ends)));
    const geos::Geom all = ctx.collection(std::move(rects));
    try {
        return all.coverage_union();
    } catch (const geos::GeosError&) {
        return all.unary_union();
    }
}

Polyline open_ring(const Polyline& ring) { return Polyline(ring.begin(), ring.end() - 1); }

Polyline closed(Polyline ring) {
    if (!ring.empty()) ring.push_back(ring.front());
    return ring;
}

// Unsigned area of a closed ring (shoelace).
double ring_area(const Polyline& ring) {
    double twice = 0.0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) twice += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
    return std::abs(twice) / 2.0;
}

// Exterior first, then holes.
double polygon_area(const Polys& rings) {
    double a = ring_area(rings.front());
    for (std::size_t i = 1; i < rings.size(); ++i) a -= ring_area(rings[i]);
    return a;
}

// Row-by-row rectangles would leave a corner on every side at every row; merged runs leave
// one long side. The row corners go back so that smoothing cuts the same small corners.
Polyline with_row_corners(const Polyline& ring) {
    Polyline out;
    out.reserve(ring.size() * 2);
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Point& p = ring[i];
        const Point& q = ring[(i + 1) % ring.size()];
        out.push_back(p);
        if (p.x != q.x) continue;
        const double step = q.y > p.y ? 1.0 : -1.0;
        for (double y = p.y + step; (q.y - y) * step > 0; y += step) out.push_back({p.x, y});
    }
    return out;
}

// Drops points in the middle of a straight stretch: they change no shape but slow down the
// repair and the simplifier. Pixel and corner-cut coordinates are exact in doubles.
Polyline without_straight_points(const Polyline& ring) {
    if (ring.size() < 4) return ring;
    Polyline out;
    out.reserve(ring.size());
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Point& a = out.empty() ? ring.back() : out.back();
        const Point& b = ring[i];
        const Point& c = ring[(i + 1) % ring.size()];
        const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        const double dot = (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y);
        if (cross != 0.0 || dot <= 0.0) out.push_back(b);
    }
    return out.size() >= 3 ? out : ring;
}

// A ring of the union (closed) smoothed with `smooth` passes, returned without its closing point.
Polyline smoothed_ring(const Polyline& ring, int smooth) {
    const Polyline open = open_ring(ring);
    if (smooth <= 0) return without_straight_points(open);
    return without_straight_points(_chaikin(with_row_corners(open), smooth));
}

// One polygon of the union (exterior first), its small holes dropped and its rings smoothed.
geos::Geom smoothed_polygon(const geos::Context& ctx, const Polys& rings, int smooth, double min_area) {
    const Polyline shell = closed(smoothed_ring(rings.front(), smooth));
    Polys holes;
    for (std::size_t i = 1; i < rings.size(); ++i) {
        if (ring_area(rings[i]) < min_area) continue;
        Polyline hole = smoothed_ring(rings[i], smooth);
        if (hole.size() >= 3) holes.push_back(closed(std::move(hole)));
    }
    return ctx.polygon(shell, holes);
}

void append_rings(const geos::Geom& g, Polys& out) {
    for (const Polys& poly : g.polygons())
        for (const Polyline& ring : poly)
            if (ring.size() >= 4) out.push_back(ring);
}

}  // namespace

Polys trace(const Mask& mask, int smooth, double speck) {
    if (mask.width < 0 || mask.height < 0 || mask.cells.size() != std::size_t(mask.width) * std::size_t(mask.height))
        throw std::invalid_argument("mask size does not match its cells");
    const std::vector<Block> blocks = run_blocks(mask);
    if (blocks.empty()) return {};
    const geos::Context ctx;
    const geos::Geom united = united_blocks(ctx, blocks, mask.height);
    const double min_area = speck / 100.0 * mask.width * mask.height;
    const double tolerance = smooth > 0 ? 0.35 : 0.05;
    Polys out;
    for (const Polys& rings : united.polygons()) {
        if (polygon_area(rings) < min_area) continue;
        const geos::Geom repaired = smoothed_polygon(ctx, rings, smooth, min_area).buffer(0);
        const geos::Geom simple = repaired.topology_preserve_simplify(tolerance);
        if (!simple.is_empty()) append_rings(simple, out);
    }
    return out;
}

// ---- sizing ----

Polys scale_to_width(const Polys& rings, double width) {
    if (rings.empty()) return {};
    const geometry::Box b = geometry::bbox(rings);
    const double bw = b.max_x - b.min_x;
    const double k = bw > 0 ? width / bw : 1.0;
    Polys out;
    out.reserve(rings.size());
    for (const Polyline& ring : rings) {
        Polyline p;
        p.reserve(ring.size());
        for (const Point& pt : ring) p.push_back({(pt.x - b.min_x) * k, (pt.y - b.min_y) * k});
        out.push_back(std::move(p));
    }
    return out;
}

}  // namespace sources
