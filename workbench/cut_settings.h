// Planning modes and the duration text shared by the cut settings and the cut player.
#pragma once

#include <QString>
#include <array>

struct Mode {
    const char* key;   // stored in projects and settings
    const char* text;  // shown in the mode box
};

inline constexpr std::array<Mode, 3> MODES{{
    {"auto", "Avtomatski (najkratok pat)"},
    {"top", "Sekoja bukva posebno - vlez od gore"},
    {"bottom", "Sekoja bukva posebno - vlez od dole"},
}};

// "m:ss", or "h:mm:ss" from one hour on, rounded to whole seconds (halves to even).
QString fmt_time(double minutes);
