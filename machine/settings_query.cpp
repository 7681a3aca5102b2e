/*
 * Follows one settings request from the controller's start through asked and the lines take keeps
 * to finish, which parses them; a restart stops the collecting and asked empties reply_.
 */
#include "settings_query.h"

namespace machine {

void SettingsQuery::controller_started() {
    wanted_ = true;
    reading_ = false;
}

void SettingsQuery::asked() {
    wanted_ = false;
    reading_ = true;
    reply_.clear();
}

bool SettingsQuery::take(const std::string& line) {
    if (!reading_ || !line.starts_with('$')) return false;
    reply_.push_back(line);
    return true;
}

geometry::MotionSettings SettingsQuery::finish() {
    reading_ = false;
    return geometry::motion_settings_from_lines(reply_);
}

}  // namespace machine
