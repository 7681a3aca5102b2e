// A terminal for the command line's streaming under test: it keeps what the tool prints and,
// once a given text has been printed, presses Ctrl+C (raises SIGINT) at that moment.
#pragma once

#include <chrono>
#include <csignal>
#include <streambuf>
#include <string>
#include <utility>

namespace testing_support {

class Terminal : public std::streambuf {
 public:
    explicit Terminal(std::string trigger = {}) : trigger_(std::move(trigger)) {}

    const std::string& text() const { return text_; }
    bool shows(const std::string& s) const { return text_.find(s) != std::string::npos; }
    std::chrono::steady_clock::time_point pressed_at{};

 protected:
    int overflow(int c) override {
        if (c != traits_type::eof()) take(std::string(1, char(c)));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        take(std::string(s, std::size_t(n)));
        return n;
    }

 private:
    void take(const std::string& s) {
        text_ += s;
        if (!trigger_.empty() && !pressed_ && shows(trigger_)) {
            pressed_ = true;
            pressed_at = std::chrono::steady_clock::now();
            std::raise(SIGINT);
        }
    }

    std::string trigger_;
    std::string text_;
    bool pressed_ = false;
};

}  // namespace testing_support
