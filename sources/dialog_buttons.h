// The buttons of the program's own dialogs, named in the program's language whatever Qt's
// translations hold. The window's question boxes take their "Cancel" text from here too.
#pragma once

class QDialogButtonBox;

inline constexpr const char* CANCEL_TEXT = "Otkazi";

// "OK" and "Otkazi", unconnected: each dialog accepts in its own way.
QDialogButtonBox* ok_cancel_buttons();
