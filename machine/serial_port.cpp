/*
 * Opens a serial device in raw mode and moves bytes through a non-blocking descriptor, sleeping in
 * poll instead of in the transfer itself. write and read try the transfer first and turn to
 * wait_for when nothing moves; it watches the device together with an eventfd. close clears open_,
 * signals that eventfd to end pending waits, and closes both descriptors once it holds use_
 * exclusively, which the transfers hold shared. Failures reach the caller as PortError.
 */
#include "serial_port.h"

// The kernel's termios2 (for BOTHER, any baud rate) clashes with <termios.h>, so this
// unit talks to the terminal only through ioctl and never includes <termios.h>.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QSerialPortInfo>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace machine {

std::vector<PortInfo> available_ports() {
    std::vector<PortInfo> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString device = info.systemLocation().isEmpty() ? info.portName() : info.systemLocation();
        ports.push_back({device.toStdString(), info.description().toStdString()});
    }
    return ports;
}

namespace {

std::string error_text(int err) { return std::strerror(err); }

// Raw 8N1, receiver on, modem lines ignored, no flow control, `baud` as is.
void configure_raw(int fd, int baud) {
    termios2 tio{};
    if (ioctl(fd, TCGETS2, &tio) != 0) throw PortError("cannot read terminal settings: " + error_text(errno));
    tio.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    tio.c_oflag &= ~tcflag_t(OPOST);
    tio.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // The rate bits are cleared for output and, shifted by IBSHIFT, for input; BOTHER in both
    // places then makes the kernel take the rates from c_ospeed and c_ispeed as plain numbers.
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= tcflag_t(CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT));
    tio.c_ispeed = speed_t(baud);
    tio.c_ospeed = speed_t(baud);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (ioctl(fd, TCSETS2, &tio) != 0)
        throw PortError("cannot set " + std::to_string(baud) + " baud: " + error_text(errno));
    ioctl(fd, TCFLSH, TCIOFLUSH);  // drop whatever stood in the buffers before us
}

// Never negative, because poll would take a negative time-out as a wait without end. Less than one
// whole millisecond counts as 0.
int remaining_ms(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

}  // namespace

// The time-out is rounded to whole milliseconds: 0.05 s gives 50.
SerialPort::SerialPort(const std::string& device, int baud, double timeout_s)
    : device_(device), timeout_ms_(int(timeout_s * 1000.0 + 0.5)) {
    if (baud <= 0) throw PortError(device + ": invalid baud rate " + std::to_string(baud));
    // O_NONBLOCK keeps open from waiting for a carrier and makes idle transfers return at once, so
    // that the waiting happens in wait_for. O_NOCTTY keeps the device from becoming the
    // controlling terminal.
    fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw PortError("cannot open " + device + ": " + error_text(errno));
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The destructor does not run when a constructor throws, so the descriptors opened so far are
    // closed here by hand.
    try {
        if (wake_fd_ < 0) throw PortError("cannot open " + device + ": " + error_text(errno));
        if (!isatty(fd_)) throw PortError("cannot open " + device + ": not a serial port");
        configure_raw(fd_, baud);
    } catch (...) {
        ::close(fd_);
        if (wake_fd_ >= 0) ::close(wake_fd_);
        throw;
    }
    open_ = true;
}

SerialPort::~SerialPort() { close(); }

bool SerialPort::is_open() const { return open_; }

void SerialPort::fail(const std::string& what, int err) const {
    throw PortError(device_ + ": " + what + ": " + error_text(err));
}

short SerialPort::wait_for(short events, int timeout_ms) {
    if (!open_) throw PortError(device_ + ": port is closed");
    pollfd fds[2] = {{fd_, events, 0}, {wake_fd_, POLLIN, 0}};
    int rc;
    do {
        rc = ::poll(fds, 2, timeout_ms);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) fail("poll failed", errno);
    // The eventfd is never read back, so once signalled it stays readable and ends later waits
    // too. It is checked before the device's own events.
    if (fds[1].revents != 0 || !open_) throw PortError(device_ + ": port is closed");
    if (fds[0].revents & POLLNVAL) throw PortError(device_ + ": port is closed");
    if (fds[0].revents & (POLLHUP | POLLERR)) throw PortError(device_ + ": device disconnected");
    return fds[0].revents;
}

std::size_t SerialPort::write(std::string_view data) {
    std::shared_lock lock(use_);
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
        if (n > 0) {
            done += std::size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // No time limit: only room for output, close() or a failure of the device ends this
            // wait.
            wait_for(POLLOUT, -1);
        } else {
            // A return of 0 sets no errno, so EIO stands in for it.
            fail("write failed", n < 0 ? errno : EIO);
        }
    }
    return done;
}

std::string SerialPort::read(std::size_t n) {
    std::shared_lock lock(use_);
    std::string out;
    // The deadline is fixed once for the whole call: with 50 ms, bytes that arrive after 40 ms
    // leave 10 ms for the rest.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms_);
    while (out.size() < n) {
        char buf[4096];
        const std::size_t want = std::min(n - out.size(), sizeof buf);
        const ssize_t got = ::read(fd_, buf, want);
        if (got > 0) {
            out.append(buf, std::size_t(got));
            continue;
        }
        // With VMIN and VTIME 0 a terminal read returns 0 when nothing waits; a hang-up
        // shows in the poll below.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno != EAGAIN) fail("read failed", errno);
        const int left = remaining_ms(deadline);
        if (left == 0 || wait_for(POLLIN, left) == 0) break;
    }
    return out;
}

std::size_t SerialPort::in_waiting() {
    std::shared_lock lock(use_);
    // Nothing here goes through wait_for, so the closed port is checked directly.
    if (!open_) throw PortError(device_ + ": port is closed");
    int count = 0;
    if (ioctl(fd_, FIONREAD, &count) != 0) fail("cannot count waiting bytes", errno);
    return count > 0 ? std::size_t(count) : 0;
}

void SerialPort::close() {
    // The exchange lets one caller through; a repeated or simultaneous close returns here.
    if (!open_.exchange(false)) return;
    const std::uint64_t one = 1;
    // The signal must come before the lock: a write waiting for room holds use_ shared, and the
    // exclusive lock could not be had until it ends.
    [[maybe_unused]] const ssize_t w = ::write(wake_fd_, &one, sizeof one);
    std::unique_lock lock(use_);
    ::close(fd_);
    ::close(wake_fd_);
    // With -1 a later transfer fails instead of reaching an unrelated file that was given the same
    // number.
    fd_ = wake_fd_ = -1;
}

}  // namespace machine
