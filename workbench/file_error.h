// Failures of reading and writing project files, with the system's reason in the program's
// language. The error code stays the system's, so it compares equal to std::errc values.
#pragma once

#include <string>
#include <system_error>

namespace workbench {

// The category whose messages are the program's texts for the common reasons a file cannot be
// read or written, and the system's own text for the rest.
const std::error_category& file_error_category();

// Throws std::system_error for err: "what: reason".
[[noreturn]] void fail_file(const std::string& what, int err);

}  // namespace workbench
