// The process entry: installs the real program's setup (startup/RealSetup),
// runs the program's WinMain and tears the program down before the backends
// go.

#include "forms/Forms.h"
#include "startup/CommandLine.h"
#include "startup/RealSetup.h"
#include "startup/SessionEnd.h"
#include "sysutils/WinTypes.h"
#include "ui/fltk/FltkUi.h"

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
  // Warnings before the real setup is built (a display that does not open)
  // and after it goes still reach the user.
  const platform::SetupScope early(startup::EarlySetup());
  const startup::CommandLine line = startup::ParseCommandLine({argv + 1, argv + argc});
  if (const auto code = startup::FinishEarly(line, "quorvane", std::cout, std::cerr)) return *code;
  const std::string drive = startup::ChosenDrive(line, std::getenv("QUORVANE_CDROM"));
  startup::WarnIfMissing(drive, std::cerr);
  const char* display = std::getenv("DISPLAY");
  FltkUi ui(display ? display : "", startup::CloseDevicesForLostDisplay);
  platform::SetupScope setup(startup::RealSetup(ui, drive));
  startup::SessionSignals session(ui);
  static char command_line[] = "";
  const int code = WinMain(nullptr, nullptr, command_line, SW_SHOWNORMAL);
  Application->Reset();  // closes the windows while the backends live
  return code;           // the setup goes next: a disc still playing stops with the program
}
