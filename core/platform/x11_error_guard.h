// The guard that keeps a caller's destroyed window from ending the process while a GStreamer sink
// still draws into it.
#pragma once

#include "strevo.h"

namespace strevo {

// Xlib's default error handler ends the process on the first error. The video sinks draw through
// Xlib connections of their own, so a caller's window destroyed while video plays would end the
// application at the sink's next request. Core installs one handler (once, chaining to the one it
// finds) that swallows errors about the windows listed here and passes every other error on.
// Windows are listed while a sink may draw into them.
void GuardSinkWindow(StrevoWindow window);
void UnguardSinkWindow(StrevoWindow window);

}  // namespace strevo
