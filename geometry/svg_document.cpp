/*
 * Loads an SVG file into a Document: the bytes are read, parsed in place and checked for an svg
 * root, then one walk over the tree fills the id index and the style sheet. The nodes point into
 * doc.bytes, so that buffer has to stay unchanged for as long as the tree is used. Prefixes are
 * gathered before the first call of local_name, which relies on them both for the root check and
 * for finding style elements. Failures are thrown as runtime_error with a message for the user.
 */
#include "svg_document.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace geometry::svg {

namespace {

constexpr std::string_view SVG_NAMESPACE = "http://www.w3.org/2000/svg";
// Without parse_cdata the parser would drop CDATA sections, and with them any CSS that a style
// element wraps in one.
constexpr unsigned PARSE_FLAGS =
    pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol;

// A regular file is read at its size in one piece; anything else (or what a growing file has
// gained meanwhile) through the stream.
std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Fajlot ne moze da se otvori za citanje.");
    std::error_code ec;
    const auto size = std::filesystem::is_regular_file(path, ec) ? std::filesystem::file_size(path, ec) : 0;
    std::string bytes;
    if (!ec && size > 0) {
        bytes.resize(size);
        in.read(bytes.data(), static_cast<std::streamsize>(size));
        // The file may have shrunk since its size was taken, so only the bytes that really arrived
        // are kept.
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        if (in.bad()) throw std::runtime_error("Greska pri citanje na fajlot.");
        // Reading exactly size bytes does not set eof by itself; the peek tells a finished file
        // from one that has grown.
        if (in.eof() || in.peek() == std::ifstream::traits_type::eof()) return bytes;
    }
    std::ostringstream rest;
    rest << in.rdbuf();
    if (in.bad()) throw std::runtime_error("Greska pri citanje na fajlot.");
    return bytes + std::move(rest).str();
}

// "red L, kolona C" of a byte offset.
std::string position_of(const std::string& text, std::ptrdiff_t offset) {
    std::size_t line = 1, col = 1;
    const std::size_t end =
        std::min<std::size_t>(text.size(), static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, offset)));
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n')
            ++line, col = 1;
        else
            ++col;
    }
    return "red " + std::to_string(line) + ", kolona " + std::to_string(col);
}

// Parses the bytes in place, so that the file is held once; on an error the position is
// counted in the file as it is on disk, since parsing in place rewrites what it has passed.
void parse_xml(std::string& bytes, pugi::xml_document& xml, const std::string& path) {
    // The parser keeps pointers into this buffer instead of copying it, so the caller must own the
    // bytes for as long as xml lives.
    const pugi::xml_parse_result r = xml.load_buffer_inplace(bytes.data(), bytes.size(), PARSE_FLAGS);
    if (r.status == pugi::status_out_of_memory) throw std::runtime_error("Nema dovolno memorija za SVG fajlot.");
    if (!r) {
        throw std::runtime_error("SVG fajlot ne e ispraven XML (" + position_of(read_bytes(path), r.offset) +
                                 "): " + r.description());
    }
}

// Joins the direct text and CDATA children in order, since one style sheet may be split over
// several such nodes; text inside child elements is left out.
std::string text_content(const pugi::xml_node& el) {
    std::string css;
    for (pugi::xml_node c = el.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) css += c.value();
    }
    return css;
}

bool is_css(const pugi::xml_node& style) {
    const std::string_view type = style.attribute("type").value();
    // A missing type attribute reads as an empty string, so a style element without one counts as
    // CSS.
    return type.empty() || type == "text/css";
}

void collect_svg_prefixes(Document& doc) {
    for (pugi::xml_attribute a = doc.root.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view name = a.name();
        if (name.starts_with("xmlns:") && std::string_view(a.value()) == SVG_NAMESPACE) {
            // The colon is stored with the prefix so that local_name can strip both at once:
            // xmlns:s gives "s:", and "s:path" becomes "path".
            doc.svg_prefixes.push_back(std::string(name.substr(6)) + ":");
        }
    }
}

void index_document(Document& doc) {
    for (pugi::xml_node n = doc.root; n; n = next_in_tree(n, doc.root)) {
        // try_emplace leaves an existing entry alone, so the first element in document order keeps
        // a duplicated id.
        if (const char* id = n.attribute("id").value(); *id) doc.ids.try_emplace(id, n);
        if (local_name(n, doc) == "style" && is_css(n)) doc.sheet.add(text_content(n));
    }
}

// The next node of any kind in document order inside `top`.
pugi::xml_node next_node(const pugi::xml_node& n, const pugi::xml_node& top) {
    if (pugi::xml_node c = n.first_child(); c) return c;
    // Climbs until an ancestor has a next sibling, stopping at top so that the walk never leaves
    // its subtree. Going by parent links rather than recursion keeps deep nesting off the call
    // stack.
    for (pugi::xml_node at = n; at && at != top; at = at.parent()) {
        if (pugi::xml_node s = at.next_sibling(); s) return s;
    }
    return {};
}

}  // namespace

std::string_view local_name(const pugi::xml_node& el, const Document& doc) {
    std::string_view name = el.name();
    for (const std::string& prefix : doc.svg_prefixes) {
        if (name.starts_with(prefix)) return name.substr(prefix.size());
    }
    return name;
}

pugi::xml_node next_in_tree(const pugi::xml_node& n, const pugi::xml_node& top) {
    pugi::xml_node at = n;
    // Steps at least once, so n itself is never returned; a null node means the subtree is used
    // up.
    do {
        at = next_node(at, top);
    } while (at && at.type() != pugi::node_element);
    return at;
}

void read_document(const std::string& path, Document& doc) {
    doc.bytes = read_bytes(path);
    parse_xml(doc.bytes, doc.xml, path);
    doc.root = doc.xml.document_element();
    collect_svg_prefixes(doc);
    // A file without a root element is caught here too, before the index walk, and is reported
    // with an empty name.
    if (!doc.root || local_name(doc.root, doc) != "svg") {
        const std::string name = doc.root ? doc.root.name() : "";
        throw std::runtime_error("Fajlot ne e SVG crtez: glavniot element e <" + name + ">, a ne <svg>.");
    }
    index_document(doc);
}

}  // namespace geometry::svg
