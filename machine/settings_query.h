// The "$$" the link asks by itself each time the controller starts: whether it is due, and
// the setting lines of its reply. Only the link's reader thread uses it.
#pragma once

#include <string>
#include <vector>

#include "motion_time.h"

namespace machine {

class SettingsQuery {
 public:
    // The controller started (its banner): the settings are to be asked, a reply cut short
    // by the restart is dropped.
    void controller_started();
    bool due() const { return wanted_; }
    bool reading() const { return reading_; }
    // The "$$" is written.
    void asked();
    // A line of the controller while the reply comes: kept when it is a setting line;
    // whether it was kept.
    bool take(const std::string& line);
    // The "ok" that ends the reply: the motion settings it states, GRBL's defaults for the rest.
    geometry::MotionSettings finish();
    // An error in place of the reply.
    void abandon() { reading_ = false; }
    // A new connection: nothing asked yet.
    void reset() { *this = SettingsQuery(); }

 private:
    bool wanted_ = false;
    bool reading_ = false;
    std::vector<std::string> reply_;
};

}  // namespace machine
