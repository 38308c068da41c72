#pragma once
// The real program's backends: FLTK windows, the steady clock, the drive
// the command line or QUORVANE_CDROM names (or the machine's own; a disc
// image's sheet read as SheetSetting.h says), the threaded player into the
// output QUORVANE_AUDIO names (de-emphasising as QUORVANE_DEEMPHASIS or the
// hive says), the device trace to QUORVANE_MCI_TRACE,
// warnings on standard error, the desktop's media controls (MPRIS on the
// session bus) following the media bar, the screen readers' bridge on the
// bus AT_SPI_BUS_ADDRESS names (or the session bus finds), the resource
// folder QUORVANE_RESOURCES names, and the disc lookup when turned on.

#include <string>

#include "setup/Setup.h"

namespace startup {

// `drive` names the drive: a device node or a disc image's cue sheet, or ""
// for the machine's own.
platform::Setup RealSetup(UiBackend& ui, const std::string& drive);

// What the process runs under while the real setup is built, and after it
// goes: warnings on standard error, and nothing else.
platform::Setup EarlySetup();

}  // namespace startup
