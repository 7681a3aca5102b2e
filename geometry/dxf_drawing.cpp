// Reading a DXF file through dxflib's callbacks into plain entity records.
#include "dxf_drawing.h"

#include <dl_creationadapter.h>
#include <dl_dxf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace geometry::dxf {

Affine Affine::then(const Affine& o) const {
    return {o.a * a + o.c * b, o.b * a + o.d * b,       o.a * c + o.c * d,
            o.b * c + o.d * d, o.a * e + o.c * f + o.e, o.b * e + o.d * f + o.f};
}

double Affine::max_scale() const {
    // Largest singular value of [[a c] [b d]].
    const double p = a * a + b * b + c * c + d * d;
    const double q = a * d - b * c;
    const double disc = std::sqrt(std::max(0.0, p * p / 4.0 - q * q));
    return std::sqrt(p / 2.0 + disc);
}

bool Affine::is_finite() const {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(e) &&
           std::isfinite(f);
}

Affine translation(double dx, double dy) { return {1.0, 0.0, 0.0, 1.0, dx, dy}; }

Affine rotation_deg(double deg) {
    const double r = deg * M_PI / 180.0;
    const double cs = std::cos(r), sn = std::sin(r);
    return {cs, sn, -sn, cs, 0.0, 0.0};
}

Affine scaling(double sx, double sy) { return {sx, 0.0, 0.0, sy, 0.0, 0.0}; }

namespace {

struct Vec3 {
    double x, y, z;
};
Vec3 cross(const Vec3& u, const Vec3& v) {
    return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}
double norm(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
Vec3 unit(const Vec3& v) {
    const double n = norm(v);
    return {v.x / n, v.y / n, v.z / n};
}

}  // namespace

Affine ocs_to_wcs(double nx, double ny, double nz, double elevation) {
    const Vec3 raw{nx, ny, nz};
    const double len = norm(raw);
    if (!std::isfinite(len) || len < 1e-12) return {};
    const Vec3 n = unit(raw);
    if (std::abs(n.x) < 1e-12 && std::abs(n.y) < 1e-12 && n.z > 0.0 && elevation == 0.0) return {};
    const bool near_z = std::abs(n.x) < 1.0 / 64.0 && std::abs(n.y) < 1.0 / 64.0;
    const Vec3 ax = unit(cross(near_z ? Vec3{0, 1, 0} : Vec3{0, 0, 1}, n));
    const Vec3 ay = unit(cross(n, ax));
    const double el = std::isfinite(elevation) ? elevation : 0.0;
    return {ax.x, ax.y, ay.x, ay.y, el * n.x, el * n.y};
}

std::string block_key(const std::string& name) {
    std::string k = name;
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char ch) { return std::toupper(ch); });
    return k;
}

namespace {

constexpr int VERTEX_SPLINE_FRAME = 16;  // control point of a spline-fit polyline
constexpr int POLY_CLOSED = 1;
constexpr int POLY_3D = 8;
constexpr int POLY_MESH = 16 | 64;  // polygon mesh or polyface mesh

bool is_paper_block(const std::string& key) { return key.rfind("*PAPER_SPACE", 0) == 0; }

// Collects entities and blocks as dxflib reports them. A polyline or spline is kept open
// while its vertices, control points and knots arrive, and stored when the next entity starts.
class Collector : public DL_CreationAdapter {
 public:
    Drawing drawing;

    void finish() { flush(); }

    void setVariableInt(const std::string& key, int value, int) override {
        if (key == "$INSUNITS") drawing.insunits = value;
    }

    void addBlock(const DL_BlockData& data) override {
        flush();
        const std::string key = block_key(data.name);
        in_block_ = true;
        target_ = nullptr;
        if (is_paper_block(key)) return;
        auto [it, fresh] = drawing.blocks.try_emplace(key);
        if (!fresh) return;  // a second definition of the same name is ignored
        it->second.base = {data.bpx, data.bpy};
        target_ = &it->second.entities;
    }

    void endBlock() override {
        flush();
        in_block_ = false;
        target_ = nullptr;
    }

    void addLine(const DL_LineData& d) override { add(Line{{d.x1, d.y1}, {d.x2, d.y2}}, {}); }

    void addArc(const DL_ArcData& d) override { add(Arc{{d.cx, d.cy}, d.radius, d.angle1, d.angle2}, ocs(d.cz)); }

    void addCircle(const DL_CircleData& d) override { add(Circle{{d.cx, d.cy}, d.radius}, ocs(d.cz)); }

    void addEllipse(const DL_EllipseData& d) override {
        const double* n = getExtrusion()->getDirection();
        const Vec3 m{d.mx, d.my, d.mz};
        const Vec3 k = cross(norm(Vec3{n[0], n[1], n[2]}) > 0 ? unit({n[0], n[1], n[2]}) : Vec3{0, 0, 1}, m);
        add(Ellipse{{d.cx, d.cy}, {d.mx, d.my}, {d.ratio * k.x, d.ratio * k.y}, d.angle1, d.angle2}, {});
    }

    void addPolyline(const DL_PolylineData& d) override {
        if (d.flags & POLY_MESH) {
            flush();
            return;
        }
        const bool flat = !(d.flags & POLY_3D);
        add(Poly{{}, (d.flags & POLY_CLOSED) != 0}, flat ? ocs(getExtrusion()->getElevation()) : Affine{});
        open_ = true;
    }

    void addVertex(const DL_VertexData& d) override {
        if (!open_ || !pending_) return;
        if (auto* poly = std::get_if<Poly>(&pending_->shape)) poly->vertices.push_back({{d.x, d.y}, d.bulge});
    }

    void endSequence() override { flush(); }

    void addSpline(const DL_SplineData& d) override {
        add(Spline{static_cast<int>(d.degree), {}, {}, {}, {}}, {});
        open_ = true;
    }

    void addControlPoint(const DL_ControlPointData& d) override {
        if (auto* s = open_spline()) {
            s->control.push_back({d.x, d.y});
            s->weights.push_back(d.w);
        }
    }

    void addFitPoint(const DL_FitPointData& d) override {
        if (auto* s = open_spline()) s->fit.push_back({d.x, d.y});
    }

    void addKnot(const DL_KnotData& d) override {
        if (auto* s = open_spline()) s->knots.push_back(d.k);
    }

    void addInsert(const DL_InsertData& d) override {
        add(Insert{d.name, {d.ipx, d.ipy}, d.sx, d.sy, d.angle, d.cols, d.rows, d.colSp, d.rowSp}, ocs(d.ipz));
    }

    // Entities dxflib reports that we do not cut still end an open polyline or spline.
    void addPoint(const DL_PointData&) override { flush(); }
    void addText(const DL_TextData&) override { flush(); }
    void addMText(const DL_MTextData&) override { flush(); }
    void addHatch(const DL_HatchData&) override { flush(); }
    void addSolid(const DL_SolidData&) override { flush(); }
    void addTrace(const DL_TraceData&) override { flush(); }
    void add3dFace(const DL_3dFaceData&) override { flush(); }
    void addXLine(const DL_XLineData&) override { flush(); }
    void addRay(const DL_RayData&) override { flush(); }

 private:
    Affine ocs(double elevation) {
        const double* n = getExtrusion()->getDirection();
        return ocs_to_wcs(n[0], n[1], n[2], elevation);
    }

    std::vector<Entity>* destination() {
        if (in_block_) return target_;
        return &drawing.model;
    }

    void add(Shape shape, const Affine& ocs) {
        flush();
        if (attributes.isInPaperSpace() || !destination()) return;
        pending_ = Entity{std::move(shape), ocs};
    }

    Spline* open_spline() { return open_ && pending_ ? std::get_if<Spline>(&pending_->shape) : nullptr; }

    void flush() {
        if (pending_) {
            if (auto* dest = destination()) dest->push_back(std::move(*pending_));
        }
        pending_.reset();
        open_ = false;
    }

    std::optional<Entity> pending_;
    bool open_ = false;
    bool in_block_ = false;
    std::vector<Entity>* target_ = nullptr;
};

// One group of the file: a code line and a value line.
struct Pair {
    int code = 0;
    std::string value;
};

constexpr std::size_t MAX_LINE = 1000;  // dxflib's own reader takes lines of up to 1023 bytes

// The lines of a file whose lines end in LF, CR LF or a lone CR, as its first line end tells.
// Of a longer line only the first MAX_LINE bytes are kept.
class LineReader {
 public:
    explicit LineReader(std::streambuf& in) : in_(in) {}

    // The next line without its end; false at the end of the input.
    bool next(std::string& out) {
        out.clear();
        int c = in_.sbumpc();
        if (c == END) return false;
        for (; c != END && c != '\n' && !(c == '\r' && ends_ != Ends::lf); c = in_.sbumpc())
            if (out.size() < MAX_LINE) out.push_back(static_cast<char>(c));
        if (ends_ == Ends::unknown && c == '\n') ends_ = Ends::lf;
        if (ends_ == Ends::unknown && c == '\r') first_carriage_return();
        while (ends_ == Ends::lf && !out.empty() && out.back() == '\r') out.pop_back();
        return true;
    }

 private:
    enum class Ends { unknown, lf, cr };
    static constexpr int END = std::streambuf::traits_type::eof();

    // Decides how lines end at the first line end that is a CR: a line end of LF, then CR LF
    // or CR CR LF (which LF lines keep on stripping), otherwise a lone CR.
    void first_carriage_return() {
        while (in_.sgetc() == '\r') in_.sbumpc();
        if (in_.sgetc() == '\n') {
            in_.sbumpc();
            ends_ = Ends::lf;
        } else {
            ends_ = Ends::cr;
        }
    }

    std::streambuf& in_;
    Ends ends_ = Ends::unknown;
};

int group_code(const std::string& line) {
    const long v = std::strtol(line.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(v, -1, 1 << 20));
}

bool read_pair(LineReader& in, Pair& p) {
    std::string code;
    if (!in.next(code) || !in.next(p.value)) return false;
    p.code = group_code(code);
    return true;
}

bool is_end_of_file(const Pair& p) {
    if (p.code != 0) return false;
    const auto first = p.value.find_first_not_of(" \t");
    const auto last = p.value.find_last_not_of(" \t");
    return first != std::string::npos && p.value.substr(first, last - first + 1) == "EOF";
}

// dxflib allocates as many vertices, knots and points as an entity declares, before any of
// them arrive; the declared counts are replaced by the numbers the entity really holds.
void fix_counts(std::vector<Pair>& entity) {
    const std::string& type = entity.front().value;
    auto count = [&](int code) {
        return std::count_if(entity.begin(), entity.end(), [code](const Pair& p) { return p.code == code; });
    };
    auto set = [&](int code, std::ptrdiff_t n) {
        for (Pair& p : entity)
            if (p.code == code) p.value = std::to_string(n);
    };
    if (type == "LWPOLYLINE") {
        set(90, count(10));
    } else if (type == "SPLINE") {
        set(72, count(40));
        set(73, count(10));
        set(74, count(11));
    } else if (type == "LEADER") {
        set(76, count(10));
    }
}

// A control point of the frame of a spline-fit polyline: not on the curve, and dxflib
// does not tell its vertices apart.
bool is_frame_vertex(const std::vector<Pair>& entity) {
    if (entity.front().value != "VERTEX") return false;
    return std::any_of(entity.begin(), entity.end(), [](const Pair& p) {
        return p.code == 70 && (std::strtol(p.value.c_str(), nullptr, 10) & VERTEX_SPLINE_FRAME);
    });
}

// Hatches are never cut, and dxflib reads their boundary edges partly from uninitialised
// fields; frame vertices are not on the curve.
bool is_left_out(const std::vector<Pair>& entity) { return entity.front().value == "HATCH" || is_frame_vertex(entity); }

// Group codes whose values dxflib reads as real numbers.
bool is_real_code(int c) {
    return (c >= 10 && c <= 59) || (c >= 110 && c <= 149) || (c >= 210 && c <= 239) || (c >= 460 && c <= 469) ||
           (c >= 1010 && c <= 1059);
}

// dxflib leaves a real number it reads from an empty value uninitialised; such a value is 0.
void fill_empty_numbers(std::vector<Pair>& entity) {
    for (Pair& p : entity) {
        const bool blank = std::all_of(p.value.begin(), p.value.end(), [](unsigned char c) { return std::isspace(c); });
        if (blank && is_real_code(p.code)) p.value.assign(1, '0');
    }
}

// The file as dxflib gets to read it, one entity at a time: lines cut to what dxflib's
// reader takes (a longer line makes it stop advancing without ever reaching the end) and
// declared counts fixed, empty numbers filled, hatches and frame vertices left out. It ends
// with the end-of-file group.
class CleanDxf : public std::streambuf {
 public:
    explicit CleanDxf(std::streambuf& in) : lines_(in) {}

    // Why reading stopped early, or empty.
    const std::string& failure() const { return failure_; }
    // Whether the end-of-file group was read.
    bool ended() const { return ended_; }

 protected:
    // Never throws: an istream would swallow the exception into its bad state, and dxflib's
    // reading loop waits for the end of the stream, which a bad stream never reaches.
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (!failure_.empty() || !refill_safely()) return traits_type::eof();
        setg(text_.data(), text_.data(), text_.data() + text_.size());
        return traits_type::to_int_type(*gptr());
    }

 private:
    bool refill_safely() {
        try {
            return refill();
        } catch (const std::bad_alloc&) {
            failure_ = "DXF fajlot e pregolem za memorijata.";
        } catch (const std::ios_base::failure&) {
            failure_ = "Greska pri citanje na DXF fajlot:";
        } catch (const std::exception& e) {
            failure_ = e.what();
        }
        return false;
    }

    bool refill() {
        std::vector<Pair> entity;
        do {
            entity = next_entity();
        } while (!entity.empty() && is_left_out(entity));
        if (entity.empty()) return false;
        fix_counts(entity);
        fill_empty_numbers(entity);
        text_.clear();
        for (const Pair& p : entity) text_ += std::to_string(p.code) + "\n" + p.value + "\n";
        return true;
    }

    // The next entity: its code-0 pair and everything up to the following one.
    std::vector<Pair> next_entity() {
        std::vector<Pair> entity;
        if (ended_) return entity;
        if (next_) entity.push_back(std::move(*next_));
        next_.reset();
        for (Pair p; read_pair(lines_, p);) {
            if (p.code == 0 && !entity.empty()) {
                next_ = std::move(p);
                break;
            }
            entity.push_back(std::move(p));
        }
        ended_ = !entity.empty() && is_end_of_file(entity.front());
        return entity;
    }

    LineReader lines_;
    std::optional<Pair> next_;
    std::string text_;
    std::string failure_;
    bool ended_ = false;
};

}  // namespace

Drawing read_drawing(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Fajlot ne moze da se otvori: " + path);
    Collector collector;
    DL_Dxf dxf;
    CleanDxf clean(*in.rdbuf());
    std::istream text(&clean);
    try {
        dxf.in(text, &collector);
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("DXF fajlot e pregolem za memorijata: " + path);
    }
    if (!clean.failure().empty()) throw std::runtime_error(clean.failure() + " " + path);
    if (!clean.ended()) {
        throw std::runtime_error(
            "Fajlot e necelosen ili osteten: DXF fajlot zavrsuva bez grupata za kraj "
            "(0 / EOF).");
    }
    collector.finish();
    return std::move(collector.drawing);
}

}  // namespace geometry::dxf
