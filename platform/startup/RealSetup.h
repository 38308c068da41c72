#pragma once
// The real program's backends: FLTK windows, the steady clock, the drive
// QUORVANE_CDROM names (or the machine's own), the threaded player into the
// output QUORVANE_AUDIO names, the device trace to QUORVANE_MCI_TRACE, and
// warnings on standard error.

#include "setup/Setup.h"

namespace startup {

platform::Setup RealSetup(UiBackend& ui);

}  // namespace startup
