#include "terminal_keys.h"

#include <unistd.h>

#include <array>

namespace cli {

namespace {

// A process in the background that changes its terminal's settings is stopped by SIGTTOU, and
// with it the cut it streams; such a run reads no keys.
bool in_foreground(int fd) { return isatty(fd) && tcgetpgrp(fd) == getpgrp(); }

}  // namespace

TerminalKeys::TerminalKeys(int fd) : fd_(fd) {
    termios settings{};
    if (!in_foreground(fd_) || tcgetattr(fd_, &settings) != 0) return;
    const termios saved = settings;
    settings.c_lflag &= ~tcflag_t(ICANON | ECHO);
    // A read returns at once with whatever has been typed, possibly nothing.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (tcsetattr(fd_, TCSANOW, &settings) == 0) saved_ = saved;
}

TerminalKeys::~TerminalKeys() {
    // Sent to the background meanwhile, the run leaves the settings to the shell, which puts
    // back its own when it takes the terminal again.
    if (saved_ && in_foreground(fd_)) tcsetattr(fd_, TCSANOW, &*saved_);
}

std::string TerminalKeys::take() {
    std::string keys;
    if (!saved_) return keys;
    std::array<char, 64> buf{};
    for (ssize_t n; (n = ::read(fd_, buf.data(), buf.size())) > 0;) keys.append(buf.data(), std::size_t(n));
    return keys;
}

}  // namespace cli
