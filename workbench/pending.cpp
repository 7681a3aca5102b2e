// Scaffolding while the window's areas are written side by side: each area deletes its entry
// here when it defines the operation in its own unit. This file goes when it is empty.
#include "main_window.h"

