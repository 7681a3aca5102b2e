#include "import.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "dxf_reader.h"
#include "geos.h"
#include "line_simplify.h"
#include "svg_reader.h"

namespace geometry {

namespace {

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

Polys read_drawing(const std::string& path) {
    const std::string p = lower(path);
    if (ends_with(p, ".svg")) return load_svg(path);
    if (ends_with(p, ".dxf")) return load_dxf(path);
    throw std::runtime_error("Podrzani se samo SVG i DXF fajlovi.");
}

// The closed polylines only when there are any (counting the others in last_dropped),
// otherwise everything.
Polys keep_closed(Polys polys) {
    Polys closed;
    for (auto& p : polys)
        if (is_closed(p)) closed.push_back(std::move(p));
    if (closed.empty()) {
        last_dropped = 0;
        for (auto& p : polys) closed.push_back(std::move(p));  // all were open and untouched
        return closed;
    }
    last_dropped = static_cast<int>(polys.size() - closed.size());
    return closed;
}

bool near(const Point& a, const Point& b, double tol) { return dist(a, b) <= tol; }

// End points of the pieces still waiting to be chained, in a grid of cells of side 2 tol, so
// that the lowest-numbered piece touching a chain end is found without scanning them all.
// Cells twice the tolerance keep two ends within tol in neighbouring cells even when the
// divisions by the cell side round across a cell edge.
class EndIndex {
 public:
    EndIndex(const Polys& open, double tol) : open_(open), tol_(tol), cell_(tol > 1e-9 ? 2.0 * tol : 1e-9) {
        for (std::size_t k = 0; k < open.size(); ++k) {
            add(open[k].front(), k);
            add(open[k].back(), k);
        }
        waiting_.assign(open.size(), true);
    }

    bool waiting(std::size_t k) const { return waiting_[k]; }
    void take(std::size_t k) { waiting_[k] = false; }

    // The lowest waiting piece above `after` with an end within tol of `start` or `end`.
    std::optional<std::size_t> first_touching(const Point& start, const Point& end, std::size_t after) const {
        std::optional<std::size_t> best;
        for (const Point& q : {start, end}) scan(q, after, start, end, best);
        return best;
    }

 private:
    using Key = std::pair<std::int64_t, std::int64_t>;
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return std::hash<std::int64_t>()(k.first * 0x9E3779B97F4A7C15LL ^ k.second);
        }
    };

    std::int64_t cell_of(double v) const {
        const double c = std::floor(v / cell_);
        return static_cast<std::int64_t>(std::clamp(c, -4.0e18, 4.0e18));
    }

    void add(const Point& p, std::size_t k) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        cells_[{cell_of(p.x), cell_of(p.y)}].push_back(k);
    }

    void scan(const Point& q, std::size_t after, const Point& start, const Point& end,
              std::optional<std::size_t>& best) const {
        if (!std::isfinite(q.x) || !std::isfinite(q.y)) return;
        const std::int64_t cx = cell_of(q.x), cy = cell_of(q.y);
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                const auto it = cells_.find({cx + dx, cy + dy});
                if (it == cells_.end()) continue;
                for (std::size_t k : it->second) {
                    if (k <= after || !waiting_[k] || (best && k >= *best)) continue;
                    if (touches(open_[k], start, end)) best = k;
                }
            }
        }
    }

    bool touches(const Polyline& b, const Point& start, const Point& end) const {
        return near(end, b.front(), tol_) || near(end, b.back(), tol_) || near(start, b.back(), tol_) ||
               near(start, b.front(), tol_);
    }

    const Polys& open_;
    double tol_;
    double cell_;
    std::unordered_map<Key, std::vector<std::size_t>, KeyHash> cells_;
    std::vector<bool> waiting_;
};

using Chain = std::deque<Point>;

// Grows the chain by piece b, trying the four end pairings in their fixed order.
void attach(Chain& a, const Polyline& b, double tol) {
    if (near(a.back(), b.front(), tol)) {
        a.insert(a.end(), b.begin() + 1, b.end());
    } else if (near(a.back(), b.back(), tol)) {
        a.insert(a.end(), b.rbegin() + 1, b.rend());
    } else if (near(a.front(), b.back(), tol)) {
        a.pop_front();
        a.insert(a.begin(), b.begin(), b.end());
    } else {
        a.pop_front();
        a.insert(a.begin(), b.rbegin(), b.rend());
    }
}

// Splits the pieces into those already closed and those left open, both in input order.
void sort_pieces(const Polys& polys, double tol, Polys& closed, Polys& open) {
    for (const auto& p : polys) {
        Polyline q = dedupe(p);
        if (q.size() < 2) continue;
        if (q.size() > 2 && near(q.front(), q.back(), tol)) {
            q.back() = q.front();
            closed.push_back(std::move(q));
        } else {
            open.push_back(std::move(q));
        }
    }
}

}  // namespace

Polys join_polylines(const Polys& polys, double tol) {
    Polys closed, open;
    sort_pieces(polys, tol, closed, open);
    EndIndex index(open, tol);
    Polys still_open;
    for (std::size_t i = 0; i < open.size(); ++i) {
        if (!index.waiting(i)) continue;
        index.take(i);
        Chain a(open[i].begin(), open[i].end());
        while (auto j = index.first_touching(a.front(), a.back(), i)) {
            attach(a, open[*j], tol);
            index.take(*j);
        }
        Polyline chain(a.begin(), a.end());
        if (chain.size() > 3 && near(chain.front(), chain.back(), tol)) {
            chain.back() = chain.front();
            closed.push_back(std::move(chain));
        } else {
            still_open.push_back(std::move(chain));
        }
    }
    for (auto& p : still_open) closed.push_back(std::move(p));
    return closed;
}

Polys simplify(const Polys& polys, double tol) {
    geos::Context ctx;
    Polys out;
    out.reserve(polys.size());
    for (const auto& p : polys) {
        if (p.size() < 3) {
            out.push_back(p);
            continue;
        }
        if (auto reduced = douglas_peucker(p, tol)) {
            out.push_back(std::move(*reduced));
            continue;
        }
        try {
            Polyline reduced = ctx.line_string(p).simplify(tol).coords();
            out.push_back(reduced.size() >= 2 ? std::move(reduced) : p);
        } catch (const geos::GeosError&) {
            out.push_back(p);
        }
    }
    return out;
}

Polys load_file(const std::string& path) {
    Polys raw = read_drawing(path);
    return keep_closed(simplify(join_polylines(raw)));
}

}  // namespace geometry
