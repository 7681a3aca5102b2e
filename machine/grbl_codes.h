// What GRBL 1.1's numbered complaints mean, in the program's words: the error codes of a
// rejected line ("error:N") and the alarm codes ("ALARM:N"), and the names the window gives
// the controller's states.
#pragma once

#include <string>
#include <string_view>

namespace machine {

// The explanation of an error code, or empty for a code GRBL 1.1 does not define.
std::string_view error_meaning(int code);
// The explanation of an alarm code, or empty for a code GRBL 1.1 does not define.
std::string_view alarm_meaning(int code);

// The text with the explanation of its first "error:N" or "ALARM:N" appended in parentheses;
// the text unchanged when it holds no known code.
std::string with_code_meaning(const std::string& text);

// The state's name as the status line shows it ("Jog" is "Dvizenje"); a state of its own
// (before ":", as in "Hold:0") that the table lacks comes back as given.
std::string state_name(const std::string& state);

}  // namespace machine
