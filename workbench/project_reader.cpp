// Reading a project file in one pass of parse events: the object records go straight into
// objects, the cut record keeps only its known keys, and nothing else of the file is built.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "file_error.h"
#include "json_reader.h"
#include "project_file.h"
#include "record_reader.h"
#include "record_texts.h"

namespace workbench {

using ojson = nlohmann::ordered_json;

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

[[noreturn]] void fail_errno(const std::string& what) { fail_file(what, errno); }

std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return {s.begin(), s.end()};
}

enum class CutType { number, boolean, text };

struct CutKey {
    const char* key;
    CutType type;
};

// The cut settings keys with the JSON type each must have; other keys are left alone.
constexpr CutKey CUT_KEYS[] = {
    {"feed", CutType::number},    {"kerf", CutType::number},     {"start_x", CutType::number},
    {"start_y", CutType::number}, {"dwell", CutType::number},    {"return_home", CutType::boolean},
    {"mode", CutType::text},      {"margin", CutType::number},   {"area_w", CutType::number},
    {"area_h", CutType::number},  {"start_code", CutType::text}, {"end_code", CutType::text},
};

const CutKey* cut_key(const std::string& key) {
    const auto k =
        std::find_if(std::begin(CUT_KEYS), std::end(CUT_KEYS), [&](const CutKey& c) { return key == c.key; });
    return k == std::end(CUT_KEYS) ? nullptr : k;
}

bool has_type(const ojson& value, CutType type) {
    switch (type) {
        case CutType::number:
            return value.is_number() && std::isfinite(value.get<double>());
        case CutType::boolean:
            return value.is_boolean();
        case CutType::text:
            return value.is_string();
    }
    return false;
}

const char* type_word(CutType type) {
    switch (type) {
        case CutType::number:
            return expected::finite_number;
        case CutType::boolean:
            return expected::boolean;
        case CutType::text:
            return expected::text;
    }
    return "";
}

// Checks the known keys of the cut record, which is all it holds.
ojson read_cut(ojson&& cut) {
    for (auto v = cut.begin(); v != cut.end(); ++v) {
        const CutKey& k = *cut_key(v.key());
        if (!has_type(*v, k.type)) fail(is_not("\"cut\".\"" + v.key() + "\"", type_word(k.type)) + found(v->type()));
    }
    return std::move(cut);
}

// The project record's events: "objects" goes to a record reader, the known keys of "cut"
// are kept (an array or object among them as an empty one of its kind, for the message),
// every other value is only looked through. A key given twice counts with its last value.
class ProjectSink final : public JsonSink {
 public:
    bool value(ojson&& scalar) override;
    bool start(bool object) override;
    bool key(std::string&& key) override;
    bool end() override;

    // The project, or std::runtime_error with the first reason it cannot be read.
    Project take();

 private:
    enum class Level { root, top, cut, done };
    // A value opens or comes at the top level; true when it is to be looked into.
    bool member_of_top(JsonKind kind);

    Level level_ = Level::root;
    std::size_t skip_ = 0;  // open levels of a value that is not kept
    std::string key_;       // of the member that comes next at the top or in "cut"
    std::optional<JsonKind> root_kind_;
    std::optional<JsonKind> objects_kind_;
    std::optional<RecordListReader> objects_;
    bool in_objects_ = false;
    std::optional<JsonKind> cut_kind_;
    ojson cut_ = ojson::object();
};

bool ProjectSink::value(ojson&& scalar) {
    if (skip_ > 0) return true;
    if (in_objects_) return objects_->value(std::move(scalar));
    if (level_ == Level::root) {
        root_kind_ = scalar.type();
        level_ = Level::done;
    } else if (level_ == Level::top) {
        member_of_top(scalar.type());
    } else if (level_ == Level::cut && cut_key(key_)) {
        cut_[key_] = std::move(scalar);
    }
    return true;
}

bool ProjectSink::start(bool object) {
    if (skip_ > 0) {
        ++skip_;
        return true;
    }
    if (in_objects_) return objects_->start(object);
    const JsonKind kind = structured_kind(object);
    if (level_ == Level::root && object) {
        level_ = Level::top;
        return true;
    }
    if (level_ == Level::root) root_kind_ = kind;
    if (level_ == Level::top && member_of_top(kind)) {
        if (object) level_ = Level::cut;
        in_objects_ = !object;
        return object || objects_->start(false);
    }
    if (level_ == Level::cut && cut_key(key_)) cut_[key_] = ojson(kind);
    skip_ = 1;
    return true;
}

bool ProjectSink::member_of_top(JsonKind kind) {
    if (key_ == "objects") {
        objects_kind_ = kind;
        objects_.emplace();
        return kind == JsonKind::array;
    }
    if (key_ == "cut") {
        cut_kind_ = kind;
        cut_ = ojson::object();
        return kind == JsonKind::object;
    }
    return false;
}

bool ProjectSink::key(std::string&& key) {
    if (skip_ > 0) return true;
    if (in_objects_) return objects_->key(std::move(key));
    key_ = std::move(key);
    return true;
}

bool ProjectSink::end() {
    if (skip_ > 0) {
        if (--skip_ == 0 && level_ == Level::root) level_ = Level::done;
        return true;
    }
    if (in_objects_) {
        objects_->end();
        in_objects_ = !objects_->done();
        return true;
    }
    level_ = level_ == Level::cut ? Level::top : Level::done;
    return true;
}

Project ProjectSink::take() {
    if (root_kind_) fail(file_not_an_object(*root_kind_));
    Project project;
    if (objects_kind_) {
        if (*objects_kind_ != JsonKind::array) fail(is_not("\"objects\"", expected::records) + found(*objects_kind_));
        if (!objects_->fault().empty()) fail("\"objects\"" + objects_->fault());
        project.objects = objects_->take();
    }
    if (cut_kind_) {
        if (*cut_kind_ != JsonKind::object) fail(is_not("\"cut\"", expected::object) + found(*cut_kind_));
        project.cut = read_cut(std::move(cut_));
    }
    return project;
}

std::string read_file(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        errno = EISDIR;  // a stream opens a folder without complaint and then reads nothing
        fail_errno("ne mozam da go procitam fajlot " + utf8_of(path));
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) fail_errno("ne mozam da go otvoram fajlot " + utf8_of(path));
    // Read in one piece when the size is known: a growing buffer would hold up to twice the file.
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    std::string text(ec ? 0 : static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() == size || ec) {  // whatever is past the size seen: the file grew, or has no size
        std::ostringstream rest;
        rest << in.rdbuf();
        text += std::move(rest).str();
    }
    if (in.bad()) fail_errno("ne mozam da go procitam fajlot " + utf8_of(path));
    return text;
}

}  // namespace

Project parse_project(std::string_view text) {
    ProjectSink sink;
    if (const std::optional<std::string> reason = feed_json(text, sink)) fail(not_json(*reason));
    return sink.take();
}

Project read_project(const std::filesystem::path& path) { return parse_project(read_file(path)); }

}  // namespace workbench
