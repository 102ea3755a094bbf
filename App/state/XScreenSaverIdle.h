#pragma once

namespace sorvane::XScreenSaverIdle {

// Idle seconds from the X server named by `display` (its screen-saver
// extension); NaN when the display cannot be opened or lacks the extension.
// Kept apart so Xlib's macros never meet Qt's headers.
double seconds(const char* display);

} // namespace sorvane::XScreenSaverIdle
