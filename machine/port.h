// The small interface the controller link needs from an open port: a real serial port
// or the simulated controller.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace machine {

// A failure of the port itself (cannot open, device vanished, write or read failed).
class PortError : public std::runtime_error {
 public:
    using std::runtime_error::runtime_error;
};

class Port {
 public:
    virtual ~Port() = default;
    // Writes all bytes, blocking until done; returns how many were given.
    virtual std::size_t write(std::string_view data) = 0;
    // Up to n bytes, waiting at most the port's read time-out; may return none.
    virtual std::string read(std::size_t n = 1) = 0;
    // Bytes that can be read without waiting.
    virtual std::size_t in_waiting() = 0;
    virtual void close() = 0;
    virtual bool is_open() const = 0;
};

}  // namespace machine
