/*
 * Gives a copy a free name by counting up per stem, with the set of taken names settling each
 * candidate.
 */
#include "copy_names.h"

#include <QRegularExpression>
#include <QString>
#include <utility>

namespace {

constexpr int FIRST_NUMBER = 2;

std::string stem_of(const std::string& name) {
    // The greedy first group strips just one ending: "a (2) (3)" has the stem "a (2)".
    static const QRegularExpression numbered(R"(^(.*) \((\d+)\)$)");
    const QRegularExpressionMatch m = numbered.match(QString::fromStdString(name));
    return m.hasMatch() ? m.captured(1).toStdString() : name;
}

}  // namespace

CopyNames::CopyNames(const std::vector<std::string>& taken) : _taken(taken.begin(), taken.end()) {}

std::string CopyNames::take(const std::string& name) {
    if (_taken.insert(name).second) return name;
    const std::string stem = stem_of(name);
    int& n = _lowest_free.try_emplace(stem, FIRST_NUMBER).first->second;
    std::string candidate;
    do {
        // The counter also moves past numbers found taken, so none is tried twice for a stem.
        candidate = stem + " (" + std::to_string(n++) + ")";
    } while (!_taken.insert(candidate).second);
    return candidate;
}
