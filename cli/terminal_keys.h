// The keys of a terminal, read one at a time as they are pressed, without Enter and without
// echo, for as long as the object lives; the terminal's own settings come back when it goes,
// whatever ends the run. Ctrl+C still raises SIGINT.
#pragma once

#include <termios.h>

#include <optional>
#include <string>

namespace cli {

class TerminalKeys {
 public:
    // Does nothing unless `fd` is a terminal and this process is in its foreground.
    explicit TerminalKeys(int fd);
    ~TerminalKeys();
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;

    bool active() const { return saved_.has_value(); }
    // The keys pressed since the last call; never waits.
    std::string take();

 private:
    int fd_;
    std::optional<termios> saved_;
};

}  // namespace cli
