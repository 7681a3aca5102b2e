// The window's text, shape and split commands: adding a text or a basic shape, editing a text
// again, and splitting an object into its lines, words, letters or pieces where they stood.
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cut_object.h"
#include "import_file.h"
#include "polyline.h"

class CutBox;
class ObjItem;
class ObjectsBox;
class PathPreview;
class QAction;
class WindowServices;

// One part of an object being split: its name (empty: named after the object and its number),
// its text record, and its contours in the base frame of the object being split.
struct SplitPart {
    std::string name;
    std::optional<nlohmann::ordered_json> text;
    geometry::Polys polys;
};

// The entries of the split menu and the kinds they split into.
struct SplitEntry {
    const char* text;
    std::string_view kind;
};
inline constexpr std::array<SplitEntry, 4> SPLIT_ENTRIES{{
    {"Na redovi", "lines"},
    {"Na zborovi", "words"},
    {"Na bukvi", "letters"},
    {"Na delovi (posebni parcinja)", "pieces"},
}};

// The parts of kind "lines", "words" or "letters": a text's own, or those of the remembered
// parts (a remembered text split, any other remembered object whole, a remembered joined
// object recursively). Empty for an object that is neither.
std::vector<SplitPart> _split_list(const geometry::CutObject& o, std::string_view kind);

class TextCommands : public QObject {
    Q_OBJECT
 public:
    TextCommands(const WindowServices& services, ObjectsBox& objects, const CutBox& cut, PathPreview& preview);

    // Opens the text dialog with the last accepted text and adds what it gives.
    void add_text();
    void add_shape();
    // Opens the text dialog with the object's record and puts the new text in its place.
    void edit_text(ObjItem* item);
    // The text kinds need a text or remembered parts; pieces are always offered.
    void _update_split_menu();
    // Replaces the selected object by its parts, each where it stood, as one undo step.
    void split_selected(std::string_view kind);

    // The split menu's entry of a kind.
    QAction* split_action(std::string_view kind) const;

    // How the text dialog reads the drawings it inserts; the window reads them as it opens files.
    sources::ReadContoursFn read_drawing;

 private:
    std::optional<nlohmann::ordered_json> last_text() const;
    void place_and_add(geometry::CutObject obj);
    std::optional<std::vector<SplitPart>> split_parts_of(const geometry::CutObject& o, std::string_view kind);
    void replace_by_parts(ObjItem* item, const std::vector<SplitPart>& parts);

    const WindowServices& _services;
    ObjectsBox& _objects;
    const CutBox& _cut;
    PathPreview& _preview;
};
