#include "output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace geometry {

namespace fs = std::filesystem;

OutputError::OutputError(const std::string& step, const std::string& reason, int code)
    : std::runtime_error(step + ": " + reason), step_(step), reason_(reason), code_(code) {}

namespace {

constexpr int MAX_LINKS = 40;  // as the kernel follows at most
constexpr char READ_ONLY[] = "fajlot e samo za citanje";
constexpr char NO_READER[] = "nitu edna programa ne cita od cevkata";

std::string reason_of(int err) { return std::generic_category().message(err); }

[[noreturn]] void fail_errno(const std::string& step) {
    const int err = errno;
    throw OutputError(step, reason_of(err), err);
}

std::string name_of(const fs::path& path) {
    const std::u8string s = path.u8string();
    return {s.begin(), s.end()};
}

class FileDescriptor {
 public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~FileDescriptor() { reset(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and reports whether the close succeeded (it can report a late write error).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

 private:
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    int fd_;
};

// A descriptor left non-blocking by whoever opened it (standard output) is waited on.
void write_all(int fd, std::string_view text, const std::string& name) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{fd, POLLOUT, 0};
            if (::poll(&ready, 1, -1) < 0 && errno != EINTR) fail_errno("ne mozam da zapisam vo " + name);
            continue;
        }
        if (n < 0) fail_errno("ne mozam da zapisam vo " + name);
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// ---- what the path names

struct Target {
    fs::path path;                  // the end of any chain of links
    std::optional<struct stat> st;  // none when nothing is there
};

fs::path link_target(const fs::path& link) {
    std::vector<char> buf(256);
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
        if (n < 0) fail_errno("ne mozam da ja procitam vrskata " + name_of(link));
        if (static_cast<std::size_t>(n) < buf.size()) {
            const fs::path to(std::string(buf.data(), static_cast<std::size_t>(n)));
            return to.is_absolute() ? to : link.parent_path() / to;
        }
        buf.resize(buf.size() * 2);
    }
}

Target follow_links(fs::path path) {
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) return {path, std::nullopt};
            fail_errno("ne mozam da go pogledam " + name_of(path));
        }
        if (!S_ISLNK(st.st_mode)) return {path, st};
        if (hops == MAX_LINKS)
            throw OutputError("ne mozam da gi sledam vrskite do " + name_of(path), reason_of(ELOOP), ELOOP);
        path = link_target(path);
    }
}

// Root may write any file, yet a file that gives nobody the right to write is not one to replace.
std::optional<std::string> refusal(const Target& t) {
    if ((t.st->st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return READ_ONLY;
    if (::faccessat(AT_FDCWD, t.path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) return reason_of(EACCES);
    return std::nullopt;
}

// Devices and FIFOs; anything else that is no file or folder (a socket) then fails to open
// with the system's reason, and nothing is put in its place.
bool written_through(const struct stat& st) { return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode); }

// A reader that goes away in the middle would end the whole process by SIGPIPE, the window
// with its unsaved work too; held back, the write fails with EPIPE instead, and the signal it
// raised is taken off this thread before the mask is restored.
class PipeSignalHeld {
 public:
    PipeSignalHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        already_pending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;
    ~PipeSignalHeld() {
        sigset_t pending;
        if (!already_pending_ && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{};
            sigtimedwait(&pipe_, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

 private:
    sigset_t pipe_{};
    sigset_t old_{};
    bool already_pending_ = false;
};

// ---- a device or a pipe

// Opened without blocking, so that a FIFO without a reader fails instead of waiting for one
// and a serial line does not wait for its carrier; the writing itself then blocks as usual.
FileDescriptor open_through(const fs::path& path) {
    const std::string name = name_of(path);
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid() && errno == ENXIO) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
            throw OutputError("ne mozam da go otvoram " + name, NO_READER);
    }
    if (!fd.valid()) fail_errno("ne mozam da go otvoram " + name);
    // Swapped for a plain file since it was looked at: writing into it untruncated would mix
    // the new content with the old.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) fail_errno("ne mozam da go pogledam " + name);
    if (S_ISREG(st.st_mode))
        throw OutputError("ne mozam da zapisam vo " + name, "fajlot se promeni dodeka se otvorase");
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) fail_errno("ne mozam da go podesam " + name);
    return fd;
}

void write_through(const fs::path& path, std::string_view text) {
    const std::string name = name_of(path);
    FileDescriptor fd = open_through(path);
    const PipeSignalHeld held;
    write_all(fd.get(), text, name);
    if (!fd.close()) fail_errno("ne mozam da go zatvoram " + name);
}

// ---- a plain file, replaced whole

// A leftover of an earlier write under the temporary name is removed once; what cannot be
// removed (a folder) fails with the reason. The name is never followed as a link.
FileDescriptor create_temp(const fs::path& tmp) {
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    FileDescriptor fd(::open(tmp.c_str(), flags, 0666));
    if (!fd.valid() && errno == EEXIST) {
        if (::unlink(tmp.c_str()) != 0) fail_errno("ne mozam da go sozdadam " + name_of(tmp));
        fd = FileDescriptor(::open(tmp.c_str(), flags, 0666));
    }
    if (!fd.valid()) fail_errno("ne mozam da go sozdadam " + name_of(tmp));
    return fd;
}

// The owner first: changing it clears the set-user and set-group bits the mode then restores.
// Where the file system or the process may not set them, the new file keeps its own.
void keep_owner_and_mode(int fd, const struct stat& old, const std::string& name) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) errno = 0;
    if (::fchmod(fd, old.st_mode & 07777) != 0 && errno != EPERM && errno != EOPNOTSUPP)
        fail_errno("ne mozam da gi postavam dozvolite na " + name);
}

void write_synced(const fs::path& tmp, const std::optional<struct stat>& old, std::string_view text) {
    const std::string name = name_of(tmp);
    FileDescriptor fd = create_temp(tmp);
    if (old) keep_owner_and_mode(fd.get(), *old, name);
    write_all(fd.get(), text, name);
    if (::fsync(fd.get()) != 0) fail_errno("ne mozam da go zapisam " + name + " na diskot");
    if (!fd.close()) fail_errno("ne mozam da go zatvoram " + name);
}

// Makes the rename itself durable. A file system that cannot sync a folder says EINVAL;
// the rename has then happened all the same.
void sync_folder(const fs::path& file) {
    fs::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) fail_errno("ne mozam da ja otvoram papkata " + name_of(folder));
    if (::fsync(fd.get()) != 0 && errno != EINVAL)
        fail_errno("ne mozam da ja zapisam papkata " + name_of(folder) + " na diskot");
}

void replace_whole(const Target& target, std::string_view text) {
    fs::path tmp = target.path;
    tmp += TEMP_SUFFIX;
    try {
        write_synced(tmp, target.st, text);
        if (::rename(tmp.c_str(), target.path.c_str()) != 0)
            fail_errno("ne mozam da go stavam " + name_of(tmp) + " na mestoto na " + name_of(target.path));
    } catch (...) {
        ::unlink(tmp.c_str());
        throw;
    }
    sync_folder(target.path);
}

}  // namespace

void write_output_file(const fs::path& path, std::string_view text) {
    if (path == STANDARD_OUTPUT) {
        const PipeSignalHeld held;
        write_all(STDOUT_FILENO, text, "standardniot izlez");
        return;
    }
    const Target target = follow_links(path);
    if (target.st) {
        if (const std::optional<std::string> why = refusal(target))
            throw OutputError("ne mozam da zapisam vo " + name_of(target.path), *why);
        if (written_through(*target.st)) return write_through(target.path, text);
    }
    replace_whole(target, text);
}

}  // namespace geometry
