// Writing a file the user named, for the G-code and the project files alike: a plain file is
// replaced whole or not at all, a device or a pipe is written through, a link is followed.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace geometry {

// The name that writes to standard output.
inline constexpr std::string_view STANDARD_OUTPUT = "-";
// The new content is written to the target's name with this appended, then renamed over it.
inline constexpr std::string_view TEMP_SUFFIX = ".tmp";

// A write that failed. what() names the step and the file ("ne mozam da zapisam vo
// /a/b.nc.tmp: No space left on device"); reason() is the cause alone, mostly the system's
// text for errno.
class OutputError : public std::runtime_error {
 public:
    // code is the errno the reason comes from, 0 for a reason of the writer's own.
    OutputError(const std::string& step, const std::string& reason, int code = 0);
    const std::string& step() const noexcept { return step_; }
    const std::string& reason() const noexcept { return reason_; }
    int code() const noexcept { return code_; }

 private:
    std::string step_;
    std::string reason_;
    int code_;
};

// Writes text to path, by what path names:
// - STANDARD_OUTPUT: standard output;
// - a character or block device or a FIFO: opened for writing as it stands, never created,
//   truncated or replaced; a FIFO that no process reads fails at once instead of waiting,
//   and a reader that goes away fails the write (the process is never ended by SIGPIPE);
// - a symbolic link, or a chain of them: followed to its end, which is written by these rules
//   while the links stay; a link to a missing file creates that file;
// - a regular file, or nothing: written to the name + TEMP_SUFFIX beside it, flushed to the
//   disk and renamed over it, then its folder is flushed. The new file keeps the old one's
//   permission bits and, where the process may set it, its owner. Up to the rename the old
//   file is whole; only a failed flush of the folder comes after it.
// A file whose mode bits give no write permission is refused, by root as well.
// Every failure throws OutputError.
void write_output_file(const std::filesystem::path& path, std::string_view text);

}  // namespace geometry
