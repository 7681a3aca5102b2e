// Starts a program and prints the milliseconds until it maps its first top-level window on
// the X display, then ends it, and the processor time (user + system) it had used by then,
// which a loaded machine disturbs less. Watching from outside keeps the program unchanged.
//
//   map_watch PROGRAM [ARGS...]
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); }

bool is_top_level(Display* d, Window w) {
    XWindowAttributes attrs;
    return XGetWindowAttributes(d, w, &attrs) != 0 && !attrs.override_redirect;
}

// Waits for a MapNotify of a top-level window; false when the program ended first or after
// a minute without one.
bool wait_for_map(Display* d, pid_t child) {
    const auto limit = Clock::now() + std::chrono::minutes(1);
    while (Clock::now() < limit) {
        while (XPending(d) > 0) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == MapNotify && is_top_level(d, ev.xmap.window)) return true;
        }
        if (waitpid(child, nullptr, WNOHANG) == child) return false;
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        poll(&fd, 1, 5);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: map_watch PROGRAM [ARGS...]\n");
        return 2;
    }
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) {
        std::fprintf(stderr, "map_watch: no X display\n");
        return 2;
    }
    XSelectInput(display.get(), DefaultRootWindow(display.get()), SubstructureNotifyMask);
    XSync(display.get(), False);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    const bool mapped = wait_for_map(display.get(), child);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Stopped at once, so that the time it used stays the time until the window was mapped.
    kill(child, SIGKILL);
    rusage used{};
    wait4(child, nullptr, 0, &used);
    const double cpu_ms = 1e3 * (seconds(used.ru_utime) + seconds(used.ru_stime));
    if (!mapped) {
        std::fprintf(stderr, "map_watch: %s mapped no window\n", argv[1]);
        return 1;
    }
    std::printf("%.2f %.2f\n", ms, cpu_ms);
    return 0;
}
