// The process entry: installs the platform's real backends (FLTK windows,
// the configured drive, PulseAudio or the configured audio output), runs the
// program's WinMain and tears the program down before the backends go.

#include "drives/ConfiguredDrive.h"
#include "forms/Forms.h"
#include "mci/Devices.h"
#include "startup/PlaybackSetup.h"
#include "startup/SessionEnd.h"
#include "sysutils/WinTypes.h"
#include "ui/fltk/FltkUi.h"

int main(int, char**) {
  FltkUi ui;
  SetUiBackend(&ui);
  ui.SetDisplayLostHandler(startup::CloseDevicesForLostDisplay);
  startup::SessionSignals session(ui);
  drives::SetDriveProvider(drives::ConfiguredDrive);
  startup::UseConfiguredAudio();
  static char command_line[] = "";
  const int code = WinMain(nullptr, nullptr, command_line, SW_SHOWNORMAL);
  Application->Reset();  // closes the windows while the backends live
  mci::CloseAllDevices();  // a disc still playing stops with the program
  SetUiBackend(nullptr);
  return code;
}
