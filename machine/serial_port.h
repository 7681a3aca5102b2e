// A serial port over the POSIX terminal interface, safe for one reader thread plus
// writers that the caller serialises, and the list of the system's serial ports.
#pragma once

#include <atomic>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "port.h"

namespace machine {

// One entry of the port list: the device name the port is opened by, and what the
// system says it is.
struct PortInfo {
    std::string device;
    std::string description;
};

// Every serial port the system enumerates, in its order.
std::vector<PortInfo> available_ports();

class SerialPort : public Port {
 public:
    // Opens `device` raw 8N1 without flow control at any baud rate (the kernel's
    // arbitrary-rate call serves rates such as 250000). Throws PortError.
    SerialPort(const std::string& device, int baud, double timeout_s = 0.05);
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    std::size_t write(std::string_view data) override;
    // Waits at most the time-out for bytes; returns once n bytes came or the
    // time-out ran out, with what came by then.
    std::string read(std::size_t n = 1) override;
    std::size_t in_waiting() override;
    // Wakes any read or write waiting on the port, then closes it. Idempotent.
    void close() override;
    bool is_open() const override;

    const std::string& device() const { return device_; }

 private:
    // Waits until the port is ready for `events` or the wake-up fires; returns the
    // revents of the port, 0 on time-out. Throws PortError when closed or gone.
    short wait_for(short events, int timeout_ms);
    [[noreturn]] void fail(const std::string& what, int err) const;

    std::string device_;
    int timeout_ms_;
    int fd_ = -1;
    int wake_fd_ = -1;  // eventfd written by close() to end pending waits
    std::atomic<bool> open_{false};
    // Shared by read and write while they use the descriptors, exclusive in close,
    // so a descriptor is never closed under a call that still uses it.
    mutable std::shared_mutex use_;
};

}  // namespace machine
