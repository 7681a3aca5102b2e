// Cuts the bytes a controller sends into lines, bounded: a line too long for any reply of the
// controller is dropped, and reading picks up again at the next line end.
#pragma once

#include <QString>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace machine {

class LineReader {
 public:
    static constexpr std::size_t MAX_LINE = 1024;  // bytes before the line feed

    struct Received {
        std::string bytes;     // the line without its line feed
        bool dropped = false;  // a line longer than MAX_LINE stood here
    };

    // Cuts `bytes` into lines, after those still waiting. A long line is reported once, when
    // it grows past MAX_LINE; what follows of it up to its line feed is discarded.
    void take(std::string_view bytes);
    // The oldest complete line not yet given out.
    std::optional<Received> next();

 private:
    void complete(std::string_view piece);

    std::deque<Received> ready_;
    std::string partial_;
    bool skipping_ = false;
};

// A received line as text: bytes that are not ASCII dropped, white space at both ends
// stripped, and control bytes inside written as \xHH, so none reaches a console raw.
QString decode_line(const std::string& bytes);

}  // namespace machine
