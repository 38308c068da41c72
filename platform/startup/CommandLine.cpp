/*
 * Turns the program's arguments into one CommandLine, which the process entry then passes along in
 * a fixed order. ParseCommandLine sorts options from the drive and has DriveFromArgument rewrite
 * desktop addresses as local paths. FinishEarly comes next, printing and giving an exit code for
 * everything but Run. Only then do ChosenDrive, which falls back on the environment's drive, and
 * WarnIfMissing have work to do. Nothing is shared between the calls except the values handed
 * over.
 */
#include "startup/CommandLine.h"

#include <filesystem>
#include <system_error>

namespace startup {
namespace {

constexpr char kCddaScheme[] = "cdda://";
constexpr char kFileScheme[] = "file://";
constexpr char kGvfsCdda[] = "/gvfs/cdda:host=";

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}


// A single path component, so that putting "/dev/" in front cannot lead out of that folder: "sr0"
// passes, "..", "a/b" and "" do not.
bool PlainDeviceName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The local path of a file:// address (empty host or localhost), with its
// %XX escapes decoded; nothing for another host or a bad escape.
std::optional<std::string> PathOfFileUri(const std::string& uri) {
  std::string rest = uri.substr(sizeof kFileScheme - 1);
  // Only the host goes and the slash stays, as the path must start with it: "localhost/a.cue"
  // becomes "/a.cue".
  if (StartsWith(rest, "localhost/")) rest.erase(0, sizeof "localhost" - 1);
  if (!StartsWith(rest, "/")) return std::nullopt;
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    // Both digits must lie inside the string, so a path ending in "%2" is refused rather than read
    // past its end.
    const int high = i + 2 < rest.size() ? HexDigit(rest[i + 1]) : -1;
    const int low = high >= 0 ? HexDigit(rest[i + 2]) : -1;
    // %00 is refused too: a NUL inside the path would cut it short for the system calls that take
    // C strings.
    if (low < 0 || (high == 0 && low == 0)) return std::nullopt;
    // For "%20", 2 * 16 + 0 gives 32, a space; the loop then skips the two digits.
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

}  // namespace

std::optional<std::string> DriveFromArgument(const std::string& argument) {
  // A desktop that wants a local path for an audio CD gives its virtual file
  // system's folder for it: .../gvfs/cdda:host=sr0.
  const auto gvfs = argument.find(kGvfsCdda);
  if (gvfs != std::string::npos) {
    std::string name = argument.substr(gvfs + sizeof kGvfsCdda - 1);
    name = name.substr(0, name.find('/'));
    if (PlainDeviceName(name)) return "/dev/" + name;
    return std::nullopt;
  }
  // A desktop entry's %u hands a local file over as a file:// address.
  if (StartsWith(argument, kFileScheme)) return PathOfFileUri(argument);
  // Without a known scheme the text is taken as a path, unchanged and unchecked; WarnIfMissing
  // looks for it later.
  if (!StartsWith(argument, kCddaScheme)) return argument;
  std::string rest = argument.substr(sizeof kCddaScheme - 1);
  while (rest.size() > 1 && rest.back() == '/') rest.pop_back();
  // cdda:///dev/sr0 carries the node's path; cdda://sr0 only its name.
  if (StartsWith(rest, "/dev/") && rest.find("/..") == std::string::npos) return rest;
  // A path refused above, such as /dev/../etc, still holds a slash and so fails here as well.
  if (PlainDeviceName(rest)) return "/dev/" + rest;
  return std::nullopt;
}

// The first help, version or error decides and the rest goes unread: "--help --bad" shows the
// help, "--bad --help" is an error. After "--", words with a leading dash are drives; a lone "-"
// is one anywhere.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool options_done = false;
  for (const std::string& arg : args) {
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && (arg == "--help" || arg == "-h")) {
      line.action = CommandLine::Action::Help;
      return line;
    } else if (!options_done && (arg == "--version" || arg == "-V")) {
      line.action = CommandLine::Action::Version;
      return line;
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      return {CommandLine::Action::Error, "", "unknown option '" + arg + "'"};
    } else if (!line.drive.empty()) {
      return {CommandLine::Action::Error, "", "more than one drive named ('" + line.drive +
                                                  "' and '" + arg + "')"};
    } else if (arg.empty()) {
      // An empty drive must not be stored, since an empty line.drive is how the loop and
      // ChosenDrive tell that none was named.
      return {CommandLine::Action::Error, "", "the drive named is empty"};
    } else {
      const auto drive = DriveFromArgument(arg);
      if (!drive) return {CommandLine::Action::Error, "", "'" + arg + "' names no CD drive"};
      line.drive = *drive;
    }
  }
  return line;
}

std::string Usage(const std::string& program) {
  return "Usage: " + program + " [DRIVE-OR-IMAGE]\n"
         "Plays audio CDs: press Power, then Play.\n"
         "\n"
         "  DRIVE-OR-IMAGE  the CD drive (/dev/sr0, cdda://sr0) or a disc image (a cue\n"
         "                  sheet, or a sound file with its sheet inside) for this run;\n"
         "                  overrides QUORVANE_CDROM\n"
         "  -h, --help      show this help and exit\n"
         "  -V, --version   show the version and exit\n";
}

std::string ChosenDrive(const CommandLine& line, const char* environment_drive) {
  if (!line.drive.empty()) return line.drive;
  return environment_drive ? environment_drive : "";
}

void WarnIfMissing(const std::string& drive, std::ostream& err) {
  if (drive.empty()) return;
  std::error_code error;
  // The error_code form does not throw; a path that cannot be examined counts as missing and gets
  // the same message.
  if (std::filesystem::exists(drive, error)) return;
  err << "quorvane: " << drive << ": no such drive or disc image\n";
}

std::optional<int> FinishEarly(const CommandLine& line, const std::string& program,
                               std::ostream& out, std::ostream& err) {
  switch (line.action) {
    case CommandLine::Action::Run:
      return std::nullopt;
    case CommandLine::Action::Help:
      out << Usage(program);
      return 0;
    case CommandLine::Action::Version:
      out << "CD Quorvane " << QUORVANE_VERSION << "\n";
      return 0;
    case CommandLine::Action::Error:
      err << program << ": " << line.error << "\n" << Usage(program);
      return 2;
  }
  // Reached only by a value outside the enumeration; it ends the process as a bad command line
  // does.
  return 2;
}

}  // namespace startup
