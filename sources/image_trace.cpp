#include "image_trace.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <exception>
#include <iterator>
#include <string>
#include <thread>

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

// The 4-connected pieces of the mask: runs of neighbouring rows that share a column belong
// to the same piece, as their rectangles share an edge in the union.
class Pieces {
   public:
    explicit Pieces(const Mask& mask) : first_(static_cast<std::size_t>(mask.height) + 1, 0) {
        for (int r = 0; r < mask.height; ++r) {
            std::vector<Run> row = row_runs(&mask.cells[static_cast<std::size_t>(r) * mask.width], mask.width);
            first_[static_cast<std::size_t>(r) + 1] = first_[static_cast<std::size_t>(r)] + static_cast<int>(row.size());
            runs_.insert(runs_.end(), row.begin(), row.end());
        }
        label_.resize(runs_.size());
        for (std::size_t i = 0; i < label_.size(); ++i) label_[i] = static_cast<int>(i);
        for (int r = 1; r < mask.height; ++r) join_rows(r - 1, r);
        for (std::size_t i = 0; i < label_.size(); ++i) label_[i] = root(static_cast<int>(i));
    }

    bool empty() const { return runs_.empty(); }

    // The piece of a shape pixel.
    int at(int col, int row) const {
        const auto begin = runs_.begin() + first_[static_cast<std::size_t>(row)];
        const auto end = runs_.begin() + first_[static_cast<std::size_t>(row) + 1];
        const auto run = std::upper_bound(begin, end, col, [](int c, const Run& x) { return c < x.s; }) - 1;
        return label_[static_cast<std::size_t>(run - runs_.begin())];
    }

   private:
    int root(int i) {
        while (label_[static_cast<std::size_t>(i)] != i) {
            int& up = label_[static_cast<std::size_t>(i)];
            up = label_[static_cast<std::size_t>(up)];
            i = up;
        }
        return i;
    }

    void join_rows(int upper, int lower) {
        int a = first_[static_cast<std::size_t>(upper)];
        int b = first_[static_cast<std::size_t>(lower)];
        const int a_end = first_[static_cast<std::size_t>(upper) + 1];
        const int b_end = first_[static_cast<std::size_t>(lower) + 1];
        while (a < a_end && b < b_end) {
            const Run& ra = runs_[static_cast<std::size_t>(a)];
            const Run& rb = runs_[static_cast<std::size_t>(b)];
            if (std::max(ra.s, rb.s) < std::min(ra.e, rb.e)) label_[static_cast<std::size_t>(root(a))] = root(b);
            (ra.e < rb.e ? a : b) += 1;
        }
    }

    std::vector<Run> runs_;
    std::vector<int> first_;  // index of each row's first run; one more entry at the end
    std::vector<int> label_;
};

// Walks the pixel edges between shape and background, shape on the left, and gives the same
// polygons as a union of one rectangle per run: pieces are 4-connected, so two pieces that
// meet at a corner stay apart, and where a piece meets itself at a corner around a hole the
// hole is a ring of its own touching the outline there. Rings hold only their corners.
class Outlines {
   public:
    Outlines(const Mask& mask, const Pieces& pieces)
        : mask_(mask), pieces_(pieces), stride_(mask.width + 2),
          padded_(static_cast<std::size_t>(mask.width + 2) * static_cast<std::size_t>(mask.height + 2), 0),
          seen_(static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height + 1), 0) {
        for (int r = 0; r < mask.height; ++r)
            std::copy_n(&mask.cells[static_cast<std::size_t>(r) * mask.width], mask.width,
                        &padded_[static_cast<std::size_t>(r + 1) * stride_ + 1]);
    }

    // Each piece's outline and then its holes, closed; pieces in the order their top edge
    // is met reading the lines between rows from the top.
    std::vector<Polys> polygons() {
        std::vector<Polys> out;
        std::vector<int> polygon_of;  // by piece label, -1 when not met yet
        std::vector<std::pair<int, Polyline>> holes;
        for (int j = 0; j <= mask_.height; ++j) {
            if (j > 0 && j < mask_.height && rows_equal(j - 1, j)) continue;
            for (int i = 0; i < mask_.width; ++i) {
                const std::uint8_t above = px(i, j - 1);
                if (above == px(i, j) || seen_[h_index(i, j)]) continue;
                const int piece = above ? pieces_.at(i, j - 1) : pieces_.at(i, j);
                Polyline ring = above ? walk(i, j, E) : walk(i + 1, j, W);
                ring.push_back(ring.front());
                if (geometry::ring_area(ring) > 0) {
                    if (static_cast<std::size_t>(piece) >= polygon_of.size())
                        polygon_of.resize(static_cast<std::size_t>(piece) + 1, -1);
                    polygon_of[static_cast<std::size_t>(piece)] = static_cast<int>(out.size());
                    out.push_back({std::move(ring)});
                } else {
                    holes.emplace_back(piece, std::move(ring));
                }
            }
        }
        // A piece's outline lies above all its holes, so every hole finds its polygon.
        for (auto& [piece, ring] : holes) out[static_cast<std::size_t>(polygon_of[static_cast<std::size_t>(piece)])].push_back(std::move(ring));
        return out;
    }

   private:
    // Directions counter-clockwise; the left of d is d + 1. j counts lines between rows from
    // the top, so north is -j.
    enum Dir { E = 0, N = 1, W = 2, S = 3 };
    static constexpr int DI[4] = {1, 0, -1, 0};
    static constexpr int DJ[4] = {0, -1, 0, 1};

    std::uint8_t px(int col, int row) const {
        return padded_[static_cast<std::size_t>(row + 1) * stride_ + static_cast<std::size_t>(col + 1)];
    }
    std::size_t h_index(int i, int j) const { return static_cast<std::size_t>(j) * mask_.width + i; }
    bool rows_equal(int a, int b) const {
        return std::memcmp(&mask_.cells[static_cast<std::size_t>(a) * mask_.width],
                           &mask_.cells[static_cast<std::size_t>(b) * mask_.width], static_cast<std::size_t>(mask_.width)) == 0;
    }

    // The way on from vertex (i, j), reached going d: hug the shape pixel on the left, except
    // where it meets the pixel diagonally ahead of it at this corner and both are one piece.
    Dir next(int i, int j, Dir d) const {
        // The pixels around the vertex: behind on the left, ahead on the left and on the right.
        struct Around {
            int bl_c, bl_r, al_c, al_r, ar_c, ar_r;
        };
        static constexpr Around AROUND[4] = {
            {-1, -1, 0, -1, 0, 0},   // E: north-west, north-east, south-east
            {-1, 0, -1, -1, 0, -1},  // N: south-west, north-west, north-east
            {0, 0, -1, 0, -1, -1},   // W: south-east, south-west, north-west
            {0, -1, 0, 0, -1, 0},    // S: north-east, south-east, south-west
        };
        const Around& a = AROUND[d];
        const bool ahead_left = px(i + a.al_c, j + a.al_r);
        const bool ahead_right = px(i + a.ar_c, j + a.ar_r);
        const Dir left = Dir((d + 1) % 4);
        const Dir right = Dir((d + 3) % 4);
        if (ahead_left) return ahead_right ? right : d;
        if (!ahead_right) return left;
        const bool one_piece = pieces_.at(i + a.bl_c, j + a.bl_r) == pieces_.at(i + a.ar_c, j + a.ar_r);
        return one_piece ? right : left;
    }

    Polyline walk(int i0, int j0, Dir d0) {
        Polyline ring;
        int i = i0;
        int j = j0;
        Dir d = d0;
        do {
            if (d == E) seen_[h_index(i, j)] = 1;
            if (d == W) seen_[h_index(i - 1, j)] = 1;
            i += DI[d];
            j += DJ[d];
            const Dir nd = next(i, j, d);
            if (nd != d) ring.push_back({double(i), double(mask_.height - j)});
            d = nd;
        } while (i != i0 || j != j0 || d != d0);
        return ring;
    }

    const Mask& mask_;
    const Pieces& pieces_;
    std::size_t stride_;
    std::vector<std::uint8_t> padded_;
    std::vector<std::uint8_t> seen_;  // horizontal edges walked, by line and column
};

Polyline open_ring(const Polyline& ring) { return Polyline(ring.begin(), ring.end() - 1); }

Polyline closed(Polyline ring) {
    if (!ring.empty()) ring.push_back(ring.front());
    return ring;
}

// Exterior first, then holes.
double polygon_area(const Polys& rings) {
    double a = std::abs(geometry::ring_area(rings.front()));
    for (std::size_t i = 1; i < rings.size(); ++i) a -= std::abs(geometry::ring_area(rings[i]));
    return a;
}

// The union of one rectangle per run keeps a vertex on every upright side at every row,
// where the outlines hold only corners. The row vertices go back so that smoothing cuts the
// same small corners.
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
        if (std::abs(geometry::ring_area(rings[i])) < min_area) continue;
        Polyline hole = smoothed_ring(rings[i], smooth);
        if (hole.size() >= 3) holes.push_back(closed(std::move(hole)));
    }
    return ctx.polygon(shell, holes);
}

void append_rings(const geos::Geom& g, Polys& out) {
    for (Polys& poly : g.polygons())
        for (Polyline& ring : poly)
            if (ring.size() >= 4) out.push_back(std::move(ring));
}

// Distance from p to the segment a-b, computed as GEOS computes it, so that the farthest
// point and the tolerance test come out the same to the last bit.
double segment_distance(const Point& p, const Point& a, const Point& b) {
    if (a.x == b.x && a.y == b.y) return std::sqrt((p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y));
    const double len2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    const double r = ((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / len2;
    if (r <= 0.0) return std::sqrt((p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y));
    if (r >= 1.0) return std::sqrt((p.x - b.x) * (p.x - b.x) + (p.y - b.y) * (p.y - b.y));
    const double s = ((a.y - p.y) * (b.x - a.x) - (a.x - p.x) * (b.y - a.y)) / len2;
    return std::fabs(s) * std::sqrt(len2);
}

// The first point strictly farthest from the chord i-j, and its distance.
// Computes segment_distance with what does not change along the stretch worked out once.
std::pair<std::size_t, double> farthest_point(const Polyline& pts, std::size_t i, std::size_t j) {
    const Point a = pts[i];
    const Point b = pts[j];
    const double ex = b.x - a.x;
    const double ey = b.y - a.y;
    const double len2 = ex * ex + ey * ey;
    const double len = std::sqrt(len2);
    std::size_t at = i;
    double far = -1.0;
    for (std::size_t k = i + 1; k < j; ++k) {
        const Point& p = pts[k];
        double d = 0.0;
        const double r = len2 == 0.0 ? 0.0 : ((p.x - a.x) * ex + (p.y - a.y) * ey) / len2;
        if (r <= 0.0)
            d = std::sqrt((p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y));
        else if (r >= 1.0)
            d = std::sqrt((p.x - b.x) * (p.x - b.x) + (p.y - b.y) * (p.y - b.y));
        else
            d = std::fabs(((a.y - p.y) * ex - (a.x - p.x) * ey) / len2) * len;
        if (d > far) {
            far = d;
            at = k;
        }
    }
    return {at, far};
}

// Cuts a stretch at its farthest point for as long as that lies beyond the tolerance.
void cut_beyond_tolerance(const Polyline& pts, std::size_t i, std::size_t j, double tol, std::vector<std::size_t>& cuts) {
    if (j - i > 1) {
        const auto [at, far] = farthest_point(pts, i, j);
        if (far > tol) {
            cut_beyond_tolerance(pts, i, at, tol, cuts);
            cut_beyond_tolerance(pts, at, j, tol, cuts);
            return;
        }
    }
    cuts.push_back(j);
}

// Where GEOS's topology-preserving simplifier will cut a closed ring whatever the topology:
// at the vertex farthest from the start, then each part at its farthest point while that lies
// beyond the tolerance. Empty when a half of the ring lies within the tolerance, since on
// such small rings the simplifier also cuts to keep four points.
std::vector<std::size_t> forced_cuts(const Polyline& ring, double tol) {
    const std::size_t last = ring.size() - 1;
    const auto [mid, far] = farthest_point(ring, 0, last);
    if (far <= tol || farthest_point(ring, 0, mid).second <= tol || farthest_point(ring, mid, last).second <= tol)
        return {};
    std::vector<std::size_t> cuts{0};
    cut_beyond_tolerance(ring, 0, mid, tol, cuts);
    cut_beyond_tolerance(ring, mid, last, tol, cuts);
    return cuts;
}

// A stretch of a ring between two points: a segment of it, or a chord the simplifier puts
// in place of the points from `first` to `last`.
struct Stretch {
    Point a, b;
    std::size_t ring = 0;
    std::size_t first = 0;
    std::size_t last = 0;
    bool chord = false;
};

// Closer than this, two stretches might touch; far beyond rounding at pixel coordinates.
constexpr double NEAR = 1e-7;

double stretches_distance(const Stretch& s, const Stretch& t) {
    const double d = std::min({segment_distance(s.a, t.a, t.b), segment_distance(s.b, t.a, t.b),
                               segment_distance(t.a, s.a, s.b), segment_distance(t.b, s.a, s.b)});
    if (d <= NEAR) return d;
    auto side = [](const Point& p, const Point& q, const Point& r) {
        return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x) > 0;
    };
    const bool cross = side(s.a, s.b, t.a) != side(s.a, s.b, t.b) && side(t.a, t.b, s.a) != side(t.a, t.b, s.b);
    return cross ? 0.0 : d;
}

// Whether a chord may meet a stretch anywhere but at an end both share.
bool may_meet(const Stretch& c, const Stretch& s) {
    const bool at_a = c.a == s.a || c.a == s.b;
    const bool at_b = c.b == s.a || c.b == s.b;
    if (at_a && at_b) return true;
    if (!at_a && !at_b) return stretches_distance(c, s) <= NEAR;
    // Sharing one end, they meet again only when they run along each other.
    const Point& own = at_a ? c.b : c.a;
    const Point& other = (s.a == c.a || s.a == c.b) ? s.b : s.a;
    return segment_distance(other, c.a, c.b) <= NEAR || segment_distance(own, s.a, s.b) <= NEAR;
}

// Stretches filed by the grid cells they cross.
class StretchGrid {
   public:
    // Cells of `cell` pixels, larger when needed to keep the grid within 512 cells a side.
    StretchGrid(const std::vector<Stretch>& items, double cell) : items_(items), stamp_(items.size(), 0) {
        geometry::Box b{items[0].a.x, items[0].a.y, items[0].a.x, items[0].a.y};
        for (const Stretch& s : items)
            for (const Point& p : {s.a, s.b}) {
                b.min_x = std::min(b.min_x, p.x);
                b.min_y = std::min(b.min_y, p.y);
                b.max_x = std::max(b.max_x, p.x);
                b.max_y = std::max(b.max_y, p.y);
            }
        cell_ = std::max(cell, std::max(b.max_x - b.min_x, b.max_y - b.min_y) / 512);
        x0_ = b.min_x - cell_;
        y0_ = b.min_y - cell_;
        cols_ = static_cast<int>((b.max_x - x0_) / cell_) + 2;
        rows_ = static_cast<int>((b.max_y - y0_) / cell_) + 2;
        // Filed in one array, cell after cell: count, then place.
        start_.assign(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_) + 1, 0);
        for (const Stretch& item : items) for_cells(item, [&](std::size_t cell) { ++start_[cell + 1]; });
        for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
        filed_.resize(start_.back());
        std::vector<std::size_t> next(start_.begin(), start_.end() - 1);
        for (std::size_t k = 0; k < items.size(); ++k) for_cells(items[k], [&](std::size_t cell) { filed_[next[cell]++] = k; });
    }

    // Calls visit(item) once for every stretch filed in a cell that `s` crosses.
    template <class Visit>
    bool any_near(const Stretch& s, Visit visit) {
        ++round_;
        bool found = false;
        for_cells(s, [&](std::size_t cell) {
            for (std::size_t at = start_[cell]; at < start_[cell + 1] && !found; ++at) {
                const std::size_t k = filed_[at];
                if (stamp_[k] == round_) continue;
                stamp_[k] = round_;
                found = visit(items_[k]);
            }
        });
        return found;
    }

   private:
    template <class F>
    void for_cells(const Stretch& s, F f) {
        const int c0 = cell_of(std::min(s.a.x, s.b.x) - NEAR, x0_);
        const int c1 = cell_of(std::max(s.a.x, s.b.x) + NEAR, x0_);
        const int r0 = cell_of(std::min(s.a.y, s.b.y) - NEAR, y0_);
        const int r1 = cell_of(std::max(s.a.y, s.b.y) + NEAR, y0_);
        const double reach = cell_ * 0.7072 + NEAR;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) {
                const Point centre{x0_ + (c + 0.5) * cell_, y0_ + (r + 0.5) * cell_};
                if (c1 > c0 && r1 > r0 && segment_distance(centre, s.a, s.b) > reach) continue;
                f(static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(c));
            }
    }
    int cell_of(double v, double origin) const { return static_cast<int>((v - origin) / cell_); }

    const std::vector<Stretch>& items_;
    double cell_ = 0;
    double x0_ = 0, y0_ = 0;
    int cols_ = 0, rows_ = 0;
    std::vector<std::size_t> start_;  // per cell, where its stretches begin in filed_
    std::vector<std::size_t> filed_;
    std::vector<unsigned> stamp_;
    unsigned round_ = 0;
};

// True when no chord between the cuts comes near any segment outside its own stretch or any
// other chord. Then the simplifier finds nothing in the way of any chord and keeps every one.
bool chords_clear(const Polys& rings, const std::vector<std::vector<std::size_t>>& cuts) {
    std::vector<Stretch> items;
    for (std::size_t r = 0; r < rings.size(); ++r) {
        for (std::size_t k = 0; k + 1 < rings[r].size(); ++k) items.push_back({rings[r][k], rings[r][k + 1], r, k, k + 1, false});
        for (std::size_t k = 0; k + 1 < cuts[r].size(); ++k)
            if (cuts[r][k + 1] - cuts[r][k] > 1)
                items.push_back({rings[r][cuts[r][k]], rings[r][cuts[r][k + 1]], r, cuts[r][k], cuts[r][k + 1], true});
    }
    StretchGrid grid(items, 2.0);
    for (const Stretch& c : items) {
        if (!c.chord) continue;
        const bool blocked = grid.any_near(c, [&](const Stretch& s) {
            if (&s == &c) return false;
            if (!s.chord && s.ring == c.ring && s.first >= c.first && s.last <= c.last) return false;
            return may_meet(c, s);
        });
        if (blocked) return false;
    }
    return true;
}

Polys cut_points(const Polys& rings, const std::vector<std::vector<std::size_t>>& cuts) {
    Polys out;
    for (std::size_t r = 0; r < rings.size(); ++r) {
        Polyline ring;
        for (std::size_t k : cuts[r]) ring.push_back(rings[r][k]);
        out.push_back(std::move(ring));
    }
    return out;
}

// GEOS's simplifier given the stretches between the cuts as lines, which it takes in the
// same order and against the same segments as the rings.
Polys simplified_stretches(const geos::Context& ctx, const Polys& rings, const std::vector<std::vector<std::size_t>>& cuts,
                           double tol) {
    std::vector<geos::Geom> lines;
    for (std::size_t r = 0; r < rings.size(); ++r)
        for (std::size_t k = 0; k + 1 < cuts[r].size(); ++k)
            lines.push_back(ctx.line_string(Polyline(rings[r].begin() + static_cast<std::ptrdiff_t>(cuts[r][k]),
                                                     rings[r].begin() + static_cast<std::ptrdiff_t>(cuts[r][k + 1]) + 1)));
    const std::vector<Polyline> simple = ctx.collection(std::move(lines)).topology_preserve_simplify(tol).lines();
    Polys out;
    auto line = simple.begin();
    for (const std::vector<std::size_t>& c : cuts) {
        Polyline ring{line->front()};
        for (std::size_t k = 0; k + 1 < c.size(); ++k, ++line) ring.insert(ring.end(), line->begin() + 1, line->end());
        out.push_back(std::move(ring));
    }
    return out;
}

// GEOS's topology-preserving simplification of the polygons, as their rings. The cuts the
// simplifier makes whatever the topology are made here; when no chord between them meets
// anything the result is those cut points, otherwise the simplifier gets the stretches
// between them. Rings too small to cut go the plain way.
Polys topology_preserving_rings(const geos::Context& ctx, const geos::Geom& polygons, double tol) {
    Polys rings;
    std::vector<std::vector<std::size_t>> cuts;
    for (Polys& poly : polygons.polygons())
        for (Polyline& ring : poly) {
            cuts.push_back(forced_cuts(ring, tol));
            if (cuts.back().empty()) {
                Polys out;
                append_rings(polygons.topology_preserve_simplify(tol), out);
                return out;
            }
            rings.push_back(std::move(ring));
        }
    Polys out = chords_clear(rings, cuts) ? cut_points(rings, cuts) : simplified_stretches(ctx, rings, cuts, tol);
    out.erase(std::remove_if(out.begin(), out.end(), [](const Polyline& r) { return r.size() < 4; }), out.end());
    return out;
}

}  // namespace

namespace {

// One polygon of the union (exterior first) as its traced rings: empty when it is a speck.
Polys trace_piece(const geos::Context& ctx, const Polys& rings, int smooth, double min_area, double tolerance) {
    if (polygon_area(rings) < min_area) return {};
    const geos::Geom repaired = smoothed_polygon(ctx, rings, smooth, min_area).buffer(0);
    if (repaired.is_empty()) return {};
    return topology_preserving_rings(ctx, repaired, tolerance);
}

std::size_t point_count(const Polys& rings) {
    std::size_t n = 0;
    for (const Polyline& r : rings) n += r.size();
    return n;
}

// Below this many outline points a trace is done before worker threads would have started.
constexpr std::size_t THREADED_POINTS = 4000;
constexpr unsigned MAX_WORKERS = 4;

unsigned worker_count(const std::vector<Polys>& united) {
    std::size_t points = 0;
    for (const Polys& rings : united) points += point_count(rings);
    if (points < THREADED_POINTS || united.size() < 2) return 1;
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>({hw, MAX_WORKERS, united.size()}));
}

// The pieces traced on a few threads, each with its own GEOS context, the largest taken first;
// each result lands in its piece's slot, so the output order does not depend on the threads.
// The first failure in piece order is rethrown.
std::vector<Polys> trace_pieces(const std::vector<Polys>& united, int smooth, double min_area, double tolerance) {
    std::vector<std::size_t> order(united.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return point_count(united[a]) > point_count(united[b]);
    });
    std::vector<Polys> results(united.size());
    std::vector<std::exception_ptr> errors(united.size());
    std::atomic<std::size_t> next{0};
    auto work = [&](const geos::Context& ctx) {
        for (std::size_t k = next++; k < order.size(); k = next++) {
            const std::size_t i = order[k];
            try {
                results[i] = trace_piece(ctx, united[i], smooth, min_area, tolerance);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    // Made here so that no worker can fail before its loop; a context serves one thread at a time.
    const std::deque<geos::Context> contexts(worker_count(united));
    {
        std::vector<std::jthread> helpers;
        for (std::size_t t = 1; t < contexts.size(); ++t) helpers.emplace_back(work, std::cref(contexts[t]));
        work(contexts[0]);
    }
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
    return results;
}

}  // namespace

Polys trace(const Mask& mask, int smooth, double speck) {
    if (mask.width < 0 || mask.height < 0 || mask.cells.size() != std::size_t(mask.width) * std::size_t(mask.height))
        throw std::invalid_argument("mask size does not match its cells");
    const Pieces pieces(mask);
    if (pieces.empty()) return {};
    const std::vector<Polys> united = Outlines(mask, pieces).polygons();
    const double min_area = speck / 100.0 * mask.width * mask.height;
    const double tolerance = smooth > 0 ? 0.35 : 0.05;
    Polys out;
    for (Polys& rings : trace_pieces(united, smooth, min_area, tolerance))
        std::move(rings.begin(), rings.end(), std::back_inserter(out));
    return out;
}

Polys _topology_preserving_rings(const std::vector<Polys>& polygons, double tol) {
    const geos::Context ctx;
    std::vector<geos::Geom> parts;
    for (const Polys& rings : polygons) parts.push_back(ctx.polygon(rings.front(), Polys(rings.begin() + 1, rings.end())));
    return topology_preserving_rings(ctx, ctx.collection(std::move(parts)), tol);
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
