// The output writer on real files, links, FIFOs, device nodes and a pseudo-terminal made in a
// temporary folder of the test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "output_file.h"

namespace fs = std::filesystem;
using geometry::OutputError;
using geometry::write_output_file;

namespace {

std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void put_file(const fs::path& p, const std::string& text, fs::perms mode = fs::perms(0644)) {
    std::ofstream(p, std::ios::binary) << text;
    fs::permissions(p, mode);
}

struct stat lstat_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p << ": " << std::strerror(errno);
    return st;
}

// The failure's reason, or "" when the write went through.
std::string reason_of_write(const fs::path& p, const std::string& text) {
    try {
        write_output_file(p, text);
    } catch (const OutputError& ex) {
        EXPECT_NE(std::string(ex.what()).find(ex.reason()), std::string::npos) << ex.what();
        return ex.reason();
    }
    return "";
}

class Fd {
 public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

 private:
    int fd_;
};

// Whatever arrives on fd within a second, up to want bytes.
std::string read_some(int fd, std::size_t want) {
    std::string got;
    std::array<char, 4096> buf{};
    while (got.size() < want) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) break;
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n <= 0) break;
        got.append(buf.data(), static_cast<std::size_t>(n));
    }
    return got;
}

// The job of some kilobytes, so that a write into it is not one small buffer.
std::string job_text() {
    std::string text = "(Volmarin)\nG21\nG90\n";
    for (int i = 0; i < 400; ++i) text += "G1 X" + std::to_string(i) + ".000 Y" + std::to_string(2 * i) + ".000\n";
    return text;
}

class OutputFile : public ::testing::Test {
 protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "volmarin-output-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr) << std::strerror(errno);
        dir_ = templ;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path path(const std::string& name) const { return dir_ / name; }

    // A device node in the test's folder; the reason when the process may not make one.
    std::optional<std::string> make_device(const fs::path& p, dev_t dev, mode_t mode = 0666) const {
        if (::mknod(p.c_str(), S_IFCHR | mode, dev) != 0)
            return "cannot make a device node here (" + std::string(std::strerror(errno)) + ")";
        ::chmod(p.c_str(), mode);  // past the umask
        return std::nullopt;
    }

    fs::path dir_;
};

TEST_F(OutputFile, ReplacesAPlainFileWholeKeepingItsModeAndOwner) {
    const fs::path out = path("job.nc");
    put_file(out, "old\n", fs::perms(0640));
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(out.c_str(), 4321, 4322), 0);
    }
    const struct stat before = lstat_of(out);

    const std::string text = job_text();
    write_output_file(out, text);

    const struct stat after = lstat_of(out);
    EXPECT_EQ(file_text(out), text);
    EXPECT_TRUE(S_ISREG(after.st_mode));
    EXPECT_NE(after.st_ino, before.st_ino) << "written into the old file instead of replacing it";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(after.st_uid, 4321u);
        EXPECT_EQ(after.st_gid, 4322u);
    }
    EXPECT_FALSE(fs::exists(path("job.nc.tmp")));
}

TEST_F(OutputFile, CreatesAMissingFile) {
    const fs::path out = path("new.nc");
    write_output_file(out, "G21\n");
    EXPECT_EQ(file_text(out), "G21\n");
    EXPECT_TRUE(S_ISREG(lstat_of(out).st_mode));
    EXPECT_FALSE(fs::exists(path("new.nc.tmp")));
}

// A leftover under the temporary name is replaced, never written through: a link there must not
// carry the content (and the truncation) to the file it names.
TEST_F(OutputFile, LeftoverTemporaryNameIsNeverFollowed) {
    put_file(path("victim"), "keep me\n");
    fs::create_symlink(path("victim"), path("job.nc.tmp"));
    write_output_file(path("job.nc"), "G21\n");
    EXPECT_EQ(file_text(path("job.nc")), "G21\n");
    EXPECT_EQ(file_text(path("victim")), "keep me\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("job.nc.tmp"))));
}

// A child writes a job larger than the file size it may make; the write fails midway and the
// old file must be whole.
TEST_F(OutputFile, WriteFailingMidwayLeavesTheOldFileWhole) {
    const fs::path out = path("job.nc");
    const std::string old(3000, 'o');
    put_file(out, old);
    std::array<int, 2> pipe_fds{};
    ASSERT_EQ(::pipe(pipe_fds.data()), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe_fds[0]);
        const rlimit limit{1024, 1024};
        ::signal(SIGXFSZ, SIG_IGN);
        const std::string reason = ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? reason_of_write(out, job_text()) : "";
        const bool sent = ::write(pipe_fds[1], reason.data(), reason.size()) == static_cast<ssize_t>(reason.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipe_fds[1]);
    const Fd from_child(pipe_fds[0]);
    const std::string reason = read_some(from_child.get(), 200);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(reason, std::strerror(EFBIG));
    EXPECT_EQ(file_text(out), old);
    EXPECT_FALSE(fs::exists(path("job.nc.tmp")));
}

TEST_F(OutputFile, DeviceNodesAreWrittenThroughAndStayDevices) {
    struct Row {
        const char* name;
        unsigned major;
        unsigned minor;
        const char* reason;
    };
    const Row rows[] = {
        {"null device", 1, 3, ""},
        {"full device", 1, 7, "No space left on device"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path node = path(row.name);
        const dev_t dev = makedev(row.major, row.minor);
        if (const auto why = make_device(node, dev)) GTEST_SKIP() << *why;
        EXPECT_EQ(reason_of_write(node, job_text()), row.reason);
        const struct stat st = lstat_of(node);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(st.st_rdev, dev);
        EXPECT_FALSE(fs::exists(node.string() + ".tmp"));
    }
}

// A pseudo-terminal of the test's own, named as a serial port would be through a link in the
// test's folder: the bytes come out on its other side, unchanged. (The terminal cannot take a
// node of its own elsewhere: its file system opens only its own nodes.)
TEST_F(OutputFile, ATerminalBehindALinkReceivesTheBytes) {
    const Fd master(::posix_openpt(O_RDWR | O_NOCTTY));
    ASSERT_GE(master.get(), 0) << std::strerror(errno);
    ASSERT_EQ(::grantpt(master.get()), 0);
    ASSERT_EQ(::unlockpt(master.get()), 0);
    const std::string slave_name = ::ptsname(master.get());
    // Held open so that the terminal stays up between the writes; raw, so that "\n" stays "\n".
    const Fd slave(::open(slave_name.c_str(), O_RDWR | O_NOCTTY));
    ASSERT_GE(slave.get(), 0) << std::strerror(errno);
    termios raw{};
    ASSERT_EQ(::tcgetattr(slave.get(), &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(slave.get(), TCSANOW, &raw), 0);
    const fs::path port = path("ttyUSB0");
    fs::create_symlink(slave_name, port);

    const std::string text = job_text().substr(0, 2000);
    write_output_file(port, text);
    EXPECT_EQ(read_some(master.get(), text.size()), text);
    EXPECT_TRUE(fs::is_symlink(port));
    EXPECT_TRUE(fs::is_character_file(slave_name));
}

TEST_F(OutputFile, AFifoIsWrittenThroughToItsReaderAndFailsWithoutOne) {
    const fs::path fifo = path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0) << std::strerror(errno);
    EXPECT_EQ(reason_of_write(fifo, "G21\n"), "nitu edna programa ne cita od cevkata");
    {
        const Fd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
        ASSERT_GE(reader.get(), 0) << std::strerror(errno);
        const std::string text = job_text().substr(0, 4000);  // fits the pipe: the writer does not wait
        write_output_file(fifo, text);
        EXPECT_EQ(read_some(reader.get(), text.size()), text);
    }
    EXPECT_TRUE(S_ISFIFO(lstat_of(fifo).st_mode));
    EXPECT_FALSE(fs::exists(path("pipe.tmp")));
}

// The reader takes a little and leaves while the writer is still at it: the write fails with the
// reason, and the process (here the test itself) lives on.
TEST_F(OutputFile, AFifoReaderThatLeavesFailsTheWriteWithoutEndingTheProcess) {
    const fs::path fifo = path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0) << std::strerror(errno);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0) << std::strerror(errno);
    std::thread leaving([reader] {
        const Fd fd(reader);
        read_some(fd.get(), 1000);
    });
    const std::string big(8 << 20, 'G');  // far more than a pipe holds
    const std::string reason = reason_of_write(fifo, big);
    leaving.join();
    EXPECT_EQ(reason, std::strerror(EPIPE));
    EXPECT_TRUE(S_ISFIFO(lstat_of(fifo).st_mode));
}

TEST_F(OutputFile, LinksAreFollowedAndKeptAndTheirTargetReplaced) {
    struct Link {
        const char* at;
        std::string to;
    };
    struct Row {
        const char* name;
        std::vector<Link> links;  // the first is written to
        const char* target;       // where the chain ends, relative to the folder
        bool target_exists;
    };
    const Row rows[] = {
        {"link beside its target", {{"out.nc", "job.nc"}}, "job.nc", true},
        {"chain of links", {{"out.nc", "mid.nc"}, {"mid.nc", "sub/job.nc"}}, "sub/job.nc", true},
        {"relative link from another folder", {{"links/out.nc", "../sub/job.nc"}}, "sub/job.nc", true},
        {"absolute link", {{"out.nc", path("sub/job.nc").string()}}, "sub/job.nc", true},
        {"dangling link: its target is made", {{"out.nc", "sub/made.nc"}}, "sub/made.nc", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(dir_);
        fs::create_directories(path("sub"));
        fs::create_directories(path("links"));
        const fs::path target = path(row.target);
        if (row.target_exists) put_file(target, "old\n", fs::perms(0600));
        for (const Link& link : row.links) fs::create_symlink(link.to, path(link.at));

        write_output_file(path(row.links.front().at), "G21\nG90\n");

        for (const Link& link : row.links) {
            EXPECT_TRUE(fs::is_symlink(path(link.at))) << link.at << " was replaced";
            if (fs::is_symlink(path(link.at))) {
                EXPECT_EQ(fs::read_symlink(path(link.at)), link.to);
            }
            EXPECT_FALSE(fs::exists(fs::symlink_status(path(link.at).string() + ".tmp")));
        }
        EXPECT_TRUE(S_ISREG(lstat_of(target).st_mode));
        EXPECT_EQ(file_text(target), "G21\nG90\n");
        if (row.target_exists) {
            EXPECT_EQ(lstat_of(target).st_mode & 07777, 0600u);
        }
        EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
    }
}

// What is neither a file nor a device nor a pipe fails with the system's reason and stays.
TEST_F(OutputFile, WhatCannotBeWrittenFailsWithTheReasonAndStays) {
    struct Row {
        const char* name;
        std::function<void(const fs::path&)> make;
        int error;
    };
    const Row rows[] = {
        {"loop of links",
         [&](const fs::path& p) {
             fs::create_symlink("b", p);
             fs::create_symlink(p.filename(), path("b"));
         },
         ELOOP},
        {"socket",
         [](const fs::path& p) {
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             p.string().copy(addr.sun_path, sizeof addr.sun_path - 1);
             const Fd sock(::socket(AF_UNIX, SOCK_STREAM, 0));
             ASSERT_EQ(::bind(sock.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0)
                 << std::strerror(errno);
         },
         ENXIO},
        {"folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }, EISDIR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path p = path(row.name);
        row.make(p);
        const auto type = fs::symlink_status(p).type();
        EXPECT_EQ(reason_of_write(p, "G21\n"), std::strerror(row.error));
        EXPECT_EQ(fs::symlink_status(p).type(), type);
        EXPECT_FALSE(fs::exists(fs::symlink_status(p.string() + ".tmp")));
    }
}

// Read-only by its mode bits, which root is held to as well.
TEST_F(OutputFile, ReadOnlyTargetsAreRefusedAndLeftAlone) {
    struct Row {
        const char* name;
        const char* written;  // the name given to the writer
    };
    const Row rows[] = {{"read-only file", "job.nc"}, {"link to a read-only file", "link.nc"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        put_file(path("job.nc"), "old\n", fs::perms(0444));
        fs::create_symlink("job.nc", path("link.nc"));
        try {
            write_output_file(path(row.written), "G21\n");
            ADD_FAILURE() << "a read-only file was written";
        } catch (const OutputError& ex) {
            EXPECT_EQ(ex.reason(), "fajlot e samo za citanje");
            EXPECT_NE(std::string(ex.what()).find(path("job.nc").string()), std::string::npos) << ex.what();
        }
        EXPECT_EQ(file_text(path("job.nc")), "old\n");
        EXPECT_EQ(lstat_of(path("job.nc")).st_mode & 07777, 0444u);
        EXPECT_TRUE(fs::is_symlink(path("link.nc")));
        EXPECT_FALSE(fs::exists(path("job.nc.tmp")));
    }
}

// Standard output pointed at a file for the length of one write.
class StdoutTo {
 public:
    explicit StdoutTo(const fs::path& file) : saved_(::dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        const Fd to(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        ::dup2(to.get(), STDOUT_FILENO);
    }
    StdoutTo(const StdoutTo&) = delete;
    StdoutTo& operator=(const StdoutTo&) = delete;
    ~StdoutTo() { ::dup2(saved_.get(), STDOUT_FILENO); }

 private:
    Fd saved_;
};

TEST_F(OutputFile, DashWritesToStandardOutput) {
    const fs::path captured = path("captured");
    const std::string text = job_text();
    {
        const StdoutTo redirect(captured);
        write_output_file(std::string(geometry::STANDARD_OUTPUT), text);
    }
    EXPECT_EQ(file_text(captured), text);
    EXPECT_FALSE(fs::exists(fs::symlink_status("-")));
}

}  // namespace
