#include "svg_reader.h"

#include <stdexcept>
#include <vector>

#include "drawing_limit.h"
#include "svg_document.h"
#include "svg_flatten.h"
#include "svg_number.h"
#include "svg_shapes.h"
#include "svg_viewport.h"

namespace geometry {

namespace {

using namespace svg;

// Elements visited through `use` references at most: references that fan out exponentially
// would otherwise run for ever. The document's own elements are visited once each.
constexpr std::size_t MAX_USE_VISITS = 500'000;

// What an element passes on to its children.
struct Context {
    Affine ctm;
    bool visible = true;
    Viewport vp;
    std::optional<Viewport> use_size;  // set for the target of a use: the size a symbol fills
    bool referenced = false;           // inside the expansion of a use
};

// Children of `owner` still to visit; a `use` frame visits only its target.
struct Frame {
    pugi::xml_node owner;
    pugi::xml_node next;
    bool single = false;
    bool via_use = false;
    Context ctx;
};

bool never_drawn(std::string_view name) {
    static constexpr std::string_view names[] = {
        "defs",   "clipPath", "pattern", "mask",     "marker", "linearGradient", "radialGradient", "filter", "style",
        "script", "title",    "desc",    "metadata", "text",   "image",          "foreignObject",  "font",   "view"};
    for (std::string_view n : names) {
        if (n == name) return true;
    }
    return false;
}

bool is_container(std::string_view name) { return name == "g" || name == "svg" || name == "a" || name == "switch"; }

std::optional<std::string_view> attr(const pugi::xml_node& el, const char* name) {
    const pugi::xml_attribute a = el.attribute(name);
    if (!a) return std::nullopt;
    return std::string_view(a.value());
}

// The target id of a use's href or xlink:href (whatever the prefix of the XLink namespace).
std::string_view href_id(const pugi::xml_node& use) {
    std::string_view ref;
    for (pugi::xml_attribute a = use.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view name = a.name();
        if (name == "href") {
            ref = a.value();
            break;
        }
        if (name.ends_with(":href") && ref.empty()) ref = a.value();
    }
    ref = trim(ref);
    return ref.starts_with('#') ? ref.substr(1) : std::string_view{};
}

Affine own_transform(const pugi::xml_node& el) {
    const auto t = attr(el, "transform");
    return t ? parse_transform(*t).value_or(Affine{}) : Affine{};
}

// Walks the drawable tree depth-first with its own stack, so that deep nesting cannot
// overflow the call stack.
class Walker {
 public:
    explicit Walker(const Document& doc) : doc_(doc) {}

    Polys run() {
        stack_.push_back({{}, doc_.root, true, false, {}});
        while (!stack_.empty()) step();
        return std::move(out_);
    }

 private:
    void step() {
        Frame& f = stack_.back();
        if (!f.next) return stack_.pop_back();
        const pugi::xml_node node = f.next;
        f.next = f.single ? pugi::xml_node{} : node.next_sibling();
        const Context parent = f.ctx;
        const bool via_use = f.via_use;
        if (node.type() != pugi::node_element) return;
        if (parent.referenced && ++use_visits_ > MAX_USE_VISITS) {
            throw std::runtime_error("SVG crtezot ima premnogu elementi: upotrebite so <use> se premnogu vgnezdeni.");
        }
        enter(node, parent, via_use);
    }

    DeclaredStyle style_of(const pugi::xml_node& el, std::string_view name) const {
        StyleSources src;
        src.key = {name, el.attribute("id").value(), el.attribute("class").value()};
        src.display_attr = attr(el, "display");
        src.visibility_attr = attr(el, "visibility");
        src.style_attr = attr(el, "style");
        return declared_style(doc_.sheet, src);
    }

    void enter(const pugi::xml_node& el, const Context& parent, bool via_use) {
        const std::string_view name = local_name(el, doc_);
        const DeclaredStyle style = style_of(el, name);
        if (style.display == "none" || never_drawn(name)) return;
        if (name == "symbol" && !via_use) return;
        Context ctx{
            parent.ctm * own_transform(el), computed_visible(style, parent.visible), parent.vp, {}, parent.referenced};
        if (is_shape(name)) return add_shape(name, el, ctx);
        if (name == "use") return enter_use(el, ctx);
        if (el == doc_.root) return enter_root(el, ctx);
        if (name == "svg")
            return enter_viewport(el, ctx, length_attr(el, "width", ctx.vp.w, ctx.vp.w),
                                  length_attr(el, "height", ctx.vp.h, ctx.vp.h), true);
        if (name == "symbol") {
            const Viewport size = parent.use_size.value_or(ctx.vp);
            return enter_viewport(el, ctx, size.w, size.h, false);
        }
        if (name == "switch") return stack_.push_back({el, switch_choice(el), true, false, ctx});
        if (is_container(name)) push_children(el, ctx, false);
        // any other element is not rendered, and nor are its children
    }

    static double length_attr(const pugi::xml_node& el, const char* name, double percent_of, double fallback) {
        const auto t = attr(el, name);
        return t ? parse_length(*t, percent_of).value_or(fallback) : fallback;
    }

    // The child a switch draws: the first element whose conditions hold. No extension is
    // supported, so a child that requires any is passed over (exporters put their private
    // data there, with the drawing itself in the next child).
    static pugi::xml_node switch_choice(const pugi::xml_node& sw) {
        for (pugi::xml_node c = sw.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_element && !c.attribute("requiredExtensions")) return c;
        }
        return {};
    }

    void push_children(const pugi::xml_node& el, const Context& ctx, bool first_only) {
        pugi::xml_node first = el.first_child();
        while (first && first.type() != pugi::node_element) first = first.next_sibling();
        stack_.push_back({el, first, first_only, false, ctx});
    }

    void enter_root(const pugi::xml_node& el, Context ctx) {
        const auto vb = attr(el, "viewBox");
        ctx.ctm = ctx.ctm * root_transform(attr(el, "width"), attr(el, "height"), vb,
                                           el.attribute("preserveAspectRatio").value());
        set_viewport(ctx, vb ? parse_view_box(*vb) : std::nullopt, length_attr(el, "width", 100, 100),
                     length_attr(el, "height", 100, 100));
        push_children(el, ctx, false);
    }

    // A nested svg (placed at x, y) or a symbol: its viewBox mapped onto w x h.
    void enter_viewport(const pugi::xml_node& el, Context ctx, double w, double h, bool placed) {
        if (placed) ctx.ctm = ctx.ctm * translate(length_attr(el, "x", ctx.vp.w, 0), length_attr(el, "y", ctx.vp.h, 0));
        const auto text = attr(el, "viewBox");
        const auto vb = text ? parse_view_box(*text) : std::nullopt;
        if (vb && w > 0 && h > 0)
            ctx.ctm = ctx.ctm * view_box_transform(*vb, w, h, el.attribute("preserveAspectRatio").value());
        set_viewport(ctx, vb, w, h);
        push_children(el, ctx, false);
    }

    static void set_viewport(Context& ctx, const std::optional<ViewBox>& vb, double w, double h) {
        if (vb)
            ctx.vp = {vb->w, vb->h};
        else if (w > 0 && h > 0)
            ctx.vp = {w, h};
    }

    bool on_path(const pugi::xml_node& target, const pugi::xml_node& use) const {
        for (const Frame& f : stack_) {
            if (f.owner == target) return true;
        }
        for (pugi::xml_node up = use; up; up = up.parent()) {
            if (up == target) return true;
        }
        return false;
    }

    void enter_use(const pugi::xml_node& use, Context ctx) {
        const auto it = doc_.ids.find(std::string(href_id(use)));
        if (it == doc_.ids.end() || on_path(it->second, use)) return;  // missing or circular reference
        ctx.ctm = ctx.ctm * translate(length_attr(use, "x", ctx.vp.w, 0), length_attr(use, "y", ctx.vp.h, 0));
        ctx.referenced = true;
        ctx.use_size =
            Viewport{length_attr(use, "width", ctx.vp.w, ctx.vp.w), length_attr(use, "height", ctx.vp.h, ctx.vp.h)};
        stack_.push_back({use, it->second, true, true, ctx});
    }

    void add_shape(std::string_view name, const pugi::xml_node& el, const Context& ctx) {
        if (!ctx.visible) return;
        const std::vector<Segment> segs = shape_segments(name, el, ctx.ctm, ctx.vp);
        // checked before flattening, so that absurd curves are never made
        if (!within_limit(segs)) throw std::runtime_error(beyond_limit_text());
        Polys polys = shape_polylines(segs, MAX_POINTS - points_);
        if (!within_limit(polys)) throw std::runtime_error(beyond_limit_text());
        for (Polyline& p : polys) {
            points_ += p.size();
            out_.push_back(std::move(p));
        }
    }

    const Document& doc_;
    std::vector<Frame> stack_;
    Polys out_;
    std::size_t use_visits_ = 0;
    std::size_t points_ = 0;
};

}  // namespace

Polys load_svg(const std::string& path) {
    Document doc;
    read_document(path, doc);
    return Walker(doc).run();
}

}  // namespace geometry
