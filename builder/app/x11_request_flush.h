#pragma once

class QCoreApplication;

namespace harpwell {

// On X11, sends the requests the program has buffered for the X server whenever its event loop
// goes to wait or wakes. Qt's glib event loop flushes the X connection only after it has read
// X events, so a request made from a timer (a fade step's opacity, a tool tip's window) would
// otherwise wait, unsent, until the next input event arrives. Does nothing on other platforms.
void flushX11RequestsWhileIdle(QCoreApplication &application);

} // namespace harpwell
