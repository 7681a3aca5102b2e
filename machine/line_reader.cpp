/*
 * Reassembles lines from chunks of bytes that may break anywhere. take hands each piece ending at
 * a line feed to complete, which joins it to partial_ and queues the line, and keeps the
 * unfinished rest for the next call. next empties that queue oldest first.
 */
#include "line_reader.h"

#include <utility>

namespace machine {

void LineReader::take(std::string_view bytes) {
    for (auto end = bytes.find('\n'); end != std::string_view::npos; end = bytes.find('\n')) {
        complete(bytes.substr(0, end));
        bytes.remove_prefix(end + 1);
    }
    if (skipping_) return;
    // Testing before the append keeps partial_ within MAX_LINE even if no line feed ever comes.
    if (partial_.size() + bytes.size() > MAX_LINE) {
        ready_.push_back({{}, true});
        partial_.clear();
        skipping_ = true;
    } else {
        partial_ += bytes;
    }
}

void LineReader::complete(std::string_view piece) {
    if (std::exchange(skipping_, false)) return;  // the end of a line already dropped
    if (partial_.size() + piece.size() > MAX_LINE) {
        ready_.push_back({{}, true});
    } else {
        partial_ += piece;
        ready_.push_back({std::move(partial_), false});
    }
    partial_.clear();
}

std::optional<LineReader::Received> LineReader::next() {
    if (ready_.empty()) return std::nullopt;
    Received line = std::move(ready_.front());
    ready_.pop_front();
    return line;
}

QString decode_line(const std::string& bytes) {
    QString ascii;
    ascii.reserve(qsizetype(bytes.size()));
    for (char c : bytes)
        if (static_cast<unsigned char>(c) < 0x80) ascii += QChar(c);
    // Trimming also removes the carriage return of a CR LF ending, which would otherwise be
    // written out as \x0D.
    ascii = ascii.trimmed();
    QString out;
    out.reserve(ascii.size());
    for (QChar c : ascii) {
        const char16_t v = c.unicode();
        if (v >= 0x20 && v != 0x7F) {
            out += c;
            continue;
        }
        constexpr char HEX[] = "0123456789ABCDEF";
        out += QStringLiteral("\\x");
        out += QLatin1Char(HEX[v >> 4]);
        out += QLatin1Char(HEX[v & 0xF]);
    }
    return out;
}

}  // namespace machine
