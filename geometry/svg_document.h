// Reading an SVG file into an XML tree, with errors a user can act on.
#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "svg_style.h"

namespace geometry::svg {

// The parsed file. DOCTYPE declarations are skipped and their entities never expanded; only
// the five predefined entities and character references are.
struct Document {
    std::string bytes;  // the file, parsed in place: the tree's names and values point into it
    pugi::xml_document xml;
    pugi::xml_node root;                                  // the outermost <svg>
    std::unordered_map<std::string, pugi::xml_node> ids;  // first element of each id
    StyleSheet sheet;                                     // every <style> element with CSS content, in document order
    std::vector<std::string> svg_prefixes{"svg:"};        // element prefixes bound to the SVG namespace
};

// Throws std::runtime_error naming what is wrong: unreadable file, malformed XML (with line and
// column), or a root that is not <svg>.
void read_document(const std::string& path, Document& doc);

// Element name without a prefix of the SVG namespace ("svg:rect", "ns0:rect" -> "rect").
std::string_view local_name(const pugi::xml_node& el, const Document& doc);

// The next element after `n` in document order inside `top` (children first), or null.
pugi::xml_node next_in_tree(const pugi::xml_node& n, const pugi::xml_node& top);

}  // namespace geometry::svg
