// The diagnostic text of a self-test error: what kind of error, its message, the stage, and the
// calls that led to a failed check.
#include <exception>
#include <typeinfo>

#include "platform.h"
#include "selftest_stages.h"

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>

#include <cstdlib>
#define VOLMARIN_HAS_CXXABI 1
#endif

namespace workbench {

namespace {

// Listing the calls must never be what fails: without one the text is shorter, nothing more.
std::vector<std::string> calls_here() noexcept {
    try {
        return startcheck::system_platform()->call_listing();
    } catch (...) {
        return {};
    }
}

std::string readable_name(const std::type_info* type) {
    if (type == nullptr) return "?";
#ifdef VOLMARIN_HAS_CXXABI
    int status = 0;
    char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    if (status == 0 && name != nullptr) {
        std::string text = name;
        std::free(name);
        return text;
    }
    std::free(name);
#endif
    return type->name();
}

// The type of the exception being handled, also when it is not a std::exception.
const std::type_info* current_type() {
#ifdef VOLMARIN_HAS_CXXABI
    return abi::__cxa_current_exception_type();
#else
    return nullptr;
#endif
}

std::string with_calls(std::string text, const std::vector<std::string>& calls) {
    for (const std::string& call : calls) text += "\n    " + call;
    return text;
}

}  // namespace

SelftestFailure::SelftestFailure(const std::string& message) : std::runtime_error(message), calls_(calls_here()) {}

std::string current_error_text(std::string_view stage) {
    const std::string where = "Greska vo fazata \"" + std::string(stage) + "\": ";
    try {
        throw;
    } catch (const SelftestFailure& e) {
        return with_calls(where + readable_name(&typeid(e)) + ": " + e.what(), e.calls());
    } catch (const std::exception& e) {
        return where + readable_name(&typeid(e)) + ": " + e.what();
    } catch (...) {
        return where + readable_name(current_type()) + " (bez poraka)";
    }
}

}  // namespace workbench
