// Where users send reports. Free of Qt, so that the launcher can name it before any library loads.
#pragma once

inline constexpr char SUPPORT_EMAIL[] = "podrska@volmarin.example";
