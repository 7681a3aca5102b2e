// libFuzzer target: any bytes as a project file, as the clipboard's payload and as a stored
// text record, read on a 512 KB stack. Each reader gives a result or a std::runtime_error,
// never a crash, a hang or a sanitizer report; and the clipboard's reader of parse events
// must agree with reading the built value record by record.
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "json_reader.h"
#include "object_record.h"
#include "project_file.h"

namespace {

constexpr std::size_t STACK = 512 * 1024;

// The objects as text with every number, or the reason they could not be read.
std::string outcome_of(const std::vector<geometry::CutObject>& objects) {
    return workbench::fingerprint(workbench::project_dict(objects, nlohmann::ordered_json::object()));
}

std::string by_events(std::string_view text) {
    try {
        return outcome_of(workbench::parse_object_records(text));
    } catch (const std::runtime_error& e) {
        return std::string("error: ") + e.what();
    }
}

// The array (one level) and a record's own levels: deeper than this no record can be read.
constexpr std::size_t DEEPEST_PAYLOAD = workbench::MAX_NESTING + 1;

std::string by_values(std::string_view text) {
    nlohmann::ordered_json payload;
    try {
        payload = workbench::parse_json_bounded(text, DEEPEST_PAYLOAD);
    } catch (const std::runtime_error&) {
        return "";  // not JSON, or too deep for any record: nothing to compare
    }
    if (!payload.is_array()) return "";
    std::vector<geometry::CutObject> objects;
    for (std::size_t i = 0; i < payload.size(); ++i) {
        try {
            objects.push_back(workbench::obj_from_dict(payload[i]));
        } catch (const std::runtime_error& e) {
            return "error: [" + std::to_string(i) + "]: " + e.what();
        }
    }
    return outcome_of(objects);
}

void read_all(std::string_view text) {
    try {
        workbench::parse_project(text);
    } catch (const std::runtime_error&) {
    }
    try {
        workbench::parse_json_bounded(text);
    } catch (const std::runtime_error&) {
    }
    const std::string want = by_values(text);
    if (!want.empty() && by_events(text) != want) std::abort();
}

struct Input {
    std::string_view text;
};

void* run(void* input) {
    read_all(static_cast<Input*>(input)->text);
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input{std::string_view(reinterpret_cast<const char*>(data), size)};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, STACK);
    pthread_t thread;
    if (pthread_create(&thread, &attr, run, &input) != 0) std::abort();
    pthread_attr_destroy(&attr);
    pthread_join(thread, nullptr);
    return 0;
}
