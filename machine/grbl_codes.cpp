/*
 * Explains the numbered codes in a controller's replies and renames its states, by lookup in
 * constant tables. with_code_meaning passes a text to first_meaning, which finds the earliest
 * marker, reads the number after it with code_at and looks it up through error_meaning or
 * alarm_meaning. A missing or unexplained number travels back as an empty view, which leaves the
 * text as it was. The views point into string literals, so they stay valid while the program runs.
 */
#include "grbl_codes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace machine {

namespace {

// GRBL 1.1 leaves 18 and 19 undefined.
constexpr std::array<std::string_view, 39> ERRORS = {
    "",
    "nedostasuva bukva na komandata",
    "pogresen zapis na broj",
    "nevazecka $ komanda",
    "negativna vrednost",
    "homing ne e vklucen vo postavkite",
    "impulsot na cekorot mora da e podolg od 3 mikrosekundi",
    "citanjeto na EEPROM ne uspea, postavkite se vrateni na pocetni",
    "$ komandata moze samo koga masinata miruva (Idle)",
    "G-kodot e zaklucen vo alarm ili vo dvizenje",
    "mekite granici baraat vklucen homing",
    "linijata e predolga",
    "vrednosta ja nadminuva najgolemata brzina na cekori",
    "vratata za bezbednost e otvorena",
    "linijata ne sobira vo EEPROM",
    "celta na dvizenjeto e nadvor od patot na masinata",
    "komandata za dvizenje nema '=' ili ima nedozvolen G-kod",
    "laserskiot rezim bara PWM izlez",
    "",
    "",
    "nepodrzana ili nevazecka G-kod komanda",
    "povekje komandi od ista modalna grupa vo linijata",
    "brzinata (F) ne e postavena",
    "komandata bara cel broj",
    "dve komandi vo linijata baraat oski",
    "ist zbor e povtoren vo linijata",
    "komandata bara oski (X Y Z), a gi nema",
    "brojot na linijata N e nadvor od 1 - 9999999",
    "nedostasuva vrednost P ili L",
    "podrzani se samo koordinatnite sistemi G54-G59",
    "G53 bara G0 ili G1",
    "neiskoristeni oski, a G80 e aktiven",
    "lakot G2/G3 nema oski vo izbranata ramnina",
    "nevazecka cel na dvizenjeto",
    "lakot G2/G3 so radius ne moze da se presmeta",
    "na lakot G2/G3 mu nedostasuva I/J/K",
    "neiskoristeni zborovi vo linijata",
    "G43.1 moze samo na svojata oska",
    "brojot na alatot e pregolem",
};

// The position is the alarm code, so the order must not change; slot 0 is a filler.
constexpr std::array<std::string_view, 10> ALARMS = {
    "",
    "udrena kranja granica (hard limit)",
    "celta e nadvor od patot na masinata (soft limit)",
    "reset vo dvizenje: pozicijata ne e sigurna, napravi homing",
    "sondata ne e vo ocekuvanata sostojba pred proverkata",
    "sondata ne go dopre predmetot",
    "homing prekinat so reset",
    "homing prekinat: vratata za bezbednost e otvorena",
    "homing: granicniot prekinuvac ne se oslobodi",
    "homing: granicniot prekinuvac ne e najden",
};

constexpr std::pair<std::string_view, std::string_view> STATE_NAMES[] = {
    {"Idle", "Podgotvena"}, {"Run", "Raboti"},  {"Hold", "Pauza"},     {"Jog", "Dvizenje"}, {"Alarm", "ALARM"},
    {"Door", "Vrata"},      {"Home", "Homing"}, {"Check", "Proverka"}, {"Sleep", "Spie"},
};

// Zero, negative and past-the-end codes give the same empty view as a blank entry: of the 39 error
// slots, 38 is the last code looked up.
template <std::size_t N>
std::string_view meaning(const std::array<std::string_view, N>& table, int code) {
    return code > 0 && std::size_t(code) < N ? table[std::size_t(code)] : std::string_view{};
}

// The number right after `at`, or -1 when no digit follows.
int code_at(const std::string& text, std::size_t at) {
    int code = -1;
    for (std::size_t i = at; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // max turns the initial -1 into 0 at the first digit, so "20" runs -1, 2, 20.
        code = std::max(code, 0) * 10 + (text[i] - '0');
        // Stopping here keeps a long run of digits from overflowing int; both tables end far below
        // 1000.
        if (code > 1000) return -1;
    }
    return code;
}

// The marker that stands first decides alone: when its code has no explanation, a later marker is
// not tried.
std::string_view first_meaning(const std::string& text) {
    const std::size_t err = text.find("error:");
    const std::size_t alarm = text.find("ALARM:");
    if (err != std::string::npos && (alarm == std::string::npos || err < alarm))
        return error_meaning(code_at(text, err + 6));
    if (alarm != std::string::npos) return alarm_meaning(code_at(text, alarm + 6));
    return {};
}

}  // namespace

std::string_view error_meaning(int code) { return meaning(ERRORS, code); }

std::string_view alarm_meaning(int code) { return meaning(ALARMS, code); }

std::string with_code_meaning(const std::string& text) {
    const std::string_view m = first_meaning(text);
    const std::string note = " (" + std::string(m) + ")";
    // A text that already carries the note is returned as is, so a second call does not append it
    // twice.
    if (m.empty() || text.find(note) != std::string::npos) return text;
    return text + note;
}

std::string state_name(const std::string& state) {
    // Without a ':' find gives npos and substr keeps the whole state. "Hold:0" is looked up as
    // "Hold" and becomes "Pauza", without its suffix.
    const std::string_view own = std::string_view(state).substr(0, state.find(':'));
    for (const auto& [key, name] : STATE_NAMES)
        if (own == key) return std::string(name);
    return state;
}

}  // namespace machine
