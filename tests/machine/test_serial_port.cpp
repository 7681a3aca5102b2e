// The POSIX serial port against a real pseudo-terminal.
#include <asm/termbits.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "pty_peer.h"
#include "serial_port.h"

using machine::PortError;
using machine::SerialPort;
using testing_support::PtyPeer;
using namespace std::chrono_literals;

namespace {

// Waits until the port holds `count` bytes, at most `limit`. A second descriptor of the same
// terminal wakes poll() when input arrives without taking it from the port.
bool port_holds(SerialPort& port, std::size_t count, std::chrono::milliseconds limit = 2000ms) {
    const int watch = ::open(port.device().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const auto end = std::chrono::steady_clock::now() + limit;
    while (port.in_waiting() < count && std::chrono::steady_clock::now() < end) {
        // The count in the port decides, not the result of poll(), which merely keeps the loop
        // from spinning while nothing comes.
        pollfd fd{watch, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // Ready at once while part of the input is still on its way to the port: let it come.
        if (::poll(&fd, 1, int(std::max(left.count(), 0L))) > 0) std::this_thread::yield();
    }
    ::close(watch);
    // An exact match is asked for: surplus bytes make this false just as missing ones do.
    return port.in_waiting() == count;
}

// Whether the thread sleeps in poll() or ppoll(), as the kernel reports its system call.
bool asleep_in_poll(pid_t tid) {
    // The first field of this file is the number of the call. If the file cannot be opened, call
    // stays -1, and a word in place of the number leaves it 0; neither matches poll or ppoll.
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long call = -1;
    in >> call;  // "running" for a thread not in a call: no number
#ifdef SYS_poll
    // Some architectures, 64-bit ARM among them, have ppoll but no poll, and there SYS_poll is not
    // defined.
    if (call == SYS_poll) return true;
#endif
    return call == SYS_ppoll;
}

// Reads the settings through a descriptor of its own; they belong to the terminal, so what the
// port set shows here. termios2 carries the rates as plain numbers, so a rate without a B
// constant, such as 250000, can be compared too.
termios2 settings_of(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
    termios2 tio{};
    ioctl(fd, TCGETS2, &tio);
    ::close(fd);
    return tio;
}

}  // namespace

class SerialPortBaud : public ::testing::TestWithParam<int> {};

TEST_P(SerialPortBaud, OpensRawEightNOneAtTheRate) {
    PtyPeer peer;
    SerialPort port(peer.device(), GetParam());
    const termios2 tio = settings_of(peer.device());
    EXPECT_EQ(tio.c_ospeed, speed_t(GetParam()));
    EXPECT_EQ(tio.c_ispeed, speed_t(GetParam()));
    EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    // Each of these flags would make the driver swallow or replace bytes: flow-control characters,
    // carriage returns or line feeds.
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_TRUE(port.is_open());
}

INSTANTIATE_TEST_SUITE_P(BaudList, SerialPortBaud, ::testing::Values(115200, 250000, 57600, 38400, 19200, 9600));

TEST(SerialPort, BytesPassUnchangedBothWays) {
    PtyPeer peer;
    // Without a status to report, the "?" among the bytes brings no answer that would mix with
    // what the port reads later.
    peer.set_status("");
    peer.start({});
    SerialPort port(peer.device(), 115200);
    const std::string out = std::string("G1 X1\n?!~\x18", 10) + "\r\n";
    EXPECT_EQ(port.write(out), out.size());
    EXPECT_TRUE(peer.wait_received([&](const std::string& got) { return got == out; }, 2000ms)) << peer.received();

    // 0x03 would raise an interrupt on a terminal that still handles signals, and 0xff shows that
    // the eighth bit survives.
    const std::string in = "ok\r\n<Idle|MPos:1,2>\r\n\x03\xff";
    peer.send(in);
    ASSERT_TRUE(port_holds(port, in.size())) << port.in_waiting();
    EXPECT_EQ(port.read(in.size()), in);
    EXPECT_EQ(port.in_waiting(), 0u);
}

TEST(SerialPort, ReadTimesOutEmpty) {
    PtyPeer peer;
    SerialPort port(peer.device(), 115200, 0.05);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(port.read(1), "");
    // The bound lies 5 ms under the time-out of 0.05 s, so slight rounding in the wait does not
    // fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 45ms);
}

TEST(SerialPort, ReadReturnsWhatCameWithinTheTimeOut) {
    PtyPeer peer;
    SerialPort port(peer.device(), 115200, 0.05);
    peer.send("ab");
    ASSERT_TRUE(port_holds(port, 2));
    EXPECT_EQ(port.read(10), "ab");
}

TEST(SerialPort, LargeWriteBlocksUntilAllIsOut) {
    PtyPeer peer;
    peer.start({});
    SerialPort port(peer.device(), 250000);
    std::string big;
    // Numbered lines make lost, repeated or swapped parts visible in the final comparison, which a
    // run of equal bytes would hide.
    for (int i = 0; big.size() < 200000; ++i) big += "G1 X" + std::to_string(i) + "\n";
    EXPECT_EQ(port.write(big), big.size());
    EXPECT_TRUE(peer.wait_received([&](const std::string& got) { return got.size() == big.size(); }, 5000ms));
    EXPECT_EQ(peer.received(), big);
}

TEST(SerialPort, CloseWakesABlockedReaderAndIsIdempotent) {
    PtyPeer peer;
    // The time-out of 10 s is far beyond the 2 s allowed for falling asleep, so the reader is
    // still waiting when close() comes.
    SerialPort port(peer.device(), 115200, 10.0);
    std::atomic<bool> failed{false};
    std::atomic<pid_t> reader_tid{0};
    std::thread reader([&] {
        reader_tid = pid_t(::syscall(SYS_gettid));
        try {
            port.read(1);
        } catch (const PortError&) {
            failed = true;
        }
    });
    // Close only once the reader sleeps in the port's long wait.
    const auto end = std::chrono::steady_clock::now() + 2000ms;
    // reader_tid is 0 until the thread has stored its id, and no task has that number, so it is
    // tested first.
    while (!(reader_tid != 0 && asleep_in_poll(reader_tid)) && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    EXPECT_TRUE(asleep_in_poll(reader_tid));
    port.close();
    // The join comes before the flag is read, so the reader has surely left read() by then.
    reader.join();
    EXPECT_TRUE(failed);
    EXPECT_FALSE(port.is_open());
    port.close();
    EXPECT_THROW(port.write("x"), PortError);
    EXPECT_THROW(port.in_waiting(), PortError);
}

TEST(SerialPort, VanishedDeviceIsAPortError) {
    PtyPeer peer;
    SerialPort port(peer.device(), 115200);
    peer.hang_up();
    EXPECT_THROW(port.read(1), PortError);
    EXPECT_THROW(port.write("?"), PortError);
}

TEST(SerialPort, OpenFailuresAreClear) {
    struct Case {
        const char* name;
        std::string device;
        int baud;
        const char* message_part;
    };
    const auto file = std::filesystem::temp_directory_path() / "volmarin_not_a_tty.txt";
    // An existing file that is no terminal must fail with a message of its own, different from
    // that of a missing path.
    std::ofstream(file) << "x";
    PtyPeer peer;
    const Case cases[] = {
        {"missing device", "/dev/volmarin-does-not-exist", 115200, "No such file"},
        {"plain file", file.string(), 115200, "not a serial port"},
        {"zero baud", peer.device(), 0, "invalid baud"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            SerialPort port(c.device, c.baud);
            ADD_FAILURE() << "opened";
        } catch (const PortError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
    }
    std::filesystem::remove(file);
}
