#pragma once
// The player's command line: `quorvane [DRIVE-OR-IMAGE]`, --help and
// --version. The program itself reads no command line; the process entry
// reads this one to choose the drive for the run, as QUORVANE_CDROM does.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace startup {

struct CommandLine {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  std::string drive;  // the drive named on the command line, "" when none
  std::string error;  // what is wrong with it, for Action::Error
};

// Reads the arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// A drive as a desktop hands it over for an audio CD: a device node or a
// cue sheet as it is; a cdda:// address (cdda:///dev/sr0, cdda://sr0) or
// the desktop's virtual folder for one (/run/user/1000/gvfs/cdda:host=sr0)
// as the device node it names; a file:// address as its local path.
// Nothing when the address names no device or no local file.
std::optional<std::string> DriveFromArgument(const std::string& argument);

std::string Usage(const std::string& program);

// The drive for this run: the command line's, else QUORVANE_CDROM's, else
// "" (the system's default drive).
std::string ChosenDrive(const CommandLine& line, const char* environment_drive);

// Says on `err` when a named drive or disc image does not exist; the
// window opens all the same, and Power then finds no disc.
void WarnIfMissing(const std::string& drive, std::ostream& err);

// Handles what ends the process before the window opens: --help and
// --version print on `out`, a bad command line prints the error and the
// usage on `err`. Answers the exit code then, or nothing to go on running.
std::optional<int> FinishEarly(const CommandLine& line, const std::string& program,
                               std::ostream& out, std::ostream& err);

}  // namespace startup
