// The application's name and version, as titles, message boxes and project files show them.
// Free of Qt, so that the project records can use them too.
#pragma once

inline constexpr char APP_NAME[] = "Volmarin";
inline constexpr char APP_VERSION[] = "3.0.1";
