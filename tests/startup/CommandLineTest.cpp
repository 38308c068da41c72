// The player's command line: which drive a run uses, and what ends the
// process before a window opens.

#include <gtest/gtest.h>

#include <sstream>

#include "TempFolder.h"
#include "startup/CommandLine.h"

namespace startup {
namespace {

using Action = CommandLine::Action;

struct Case {
  // The arguments without the program's name: an empty list is a plain start.
  std::vector<std::string> args;
  Action action;
  std::string drive;  // expected drive, or a piece of the error
};

// gtest finds this overload by argument-dependent lookup and uses it to show a failing case. The
// quotes keep an empty argument or one with a space visible, as in quorvane '--' '-odd name.cue'.
void PrintTo(const Case& c, std::ostream* out) {
  *out << "quorvane";
  for (const std::string& arg : c.args) *out << " '" << arg << "'";
}

class ParseCommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(ParseCommandLineTest, ReadsTheArguments) {
  const Case& c = GetParam();
  const CommandLine line = ParseCommandLine(c.args);
  EXPECT_EQ(line.action, c.action);
  // An error is matched by a piece of its text, so its wording may grow around that piece; a drive
  // has to match exactly.
  if (c.action == Action::Error) EXPECT_NE(line.error.find(c.drive), std::string::npos) << line.error;
  else EXPECT_EQ(line.drive, c.drive);
}

// The rows pin these rules: the cdda and gvfs forms come down to a device under /dev, and a
// track's name after the host is dropped; %20 in a file URL becomes a space, but a cut-off escape
// (%2) or a zero byte (%00) is refused, as is a host other than localhost; a device name may not
// climb out with "..". After "--" a leading dash is part of a name. In "-h --bogus" the help
// request wins over the unknown option that follows it.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ParseCommandLineTest,
    ::testing::Values(
        Case{{}, Action::Run, ""},
        Case{{"/home/me/Music/album.cue"}, Action::Run, "/home/me/Music/album.cue"},
        Case{{"/dev/sr1"}, Action::Run, "/dev/sr1"},
        Case{{"cdda:///dev/sr0"}, Action::Run, "/dev/sr0"},
        Case{{"cdda://sr0"}, Action::Run, "/dev/sr0"},
        Case{{"cdda://sr0/"}, Action::Run, "/dev/sr0"},
        Case{{"/run/user/1000/gvfs/cdda:host=sr1"}, Action::Run, "/dev/sr1"},
        Case{{"/run/user/1000/gvfs/cdda:host=sr1/Track 1.wav"}, Action::Run, "/dev/sr1"},
        Case{{"file:///home/me/My%20Album.cue"}, Action::Run, "/home/me/My Album.cue"},
        Case{{"file://localhost/tmp/a.cue"}, Action::Run, "/tmp/a.cue"},
        Case{{"--", "-odd name.cue"}, Action::Run, "-odd name.cue"},
        Case{{"--help"}, Action::Help, ""},
        Case{{"-h", "--bogus"}, Action::Help, ""},
        Case{{"--version"}, Action::Version, ""},
        Case{{"-V"}, Action::Version, ""},
        Case{{"--bogus"}, Action::Error, "unknown option '--bogus'"},
        Case{{"a.cue", "b.cue"}, Action::Error, "more than one"},
        Case{{""}, Action::Error, "empty"},
        Case{{"cdda://"}, Action::Error, "names no CD drive"},
        Case{{"file://server/share/a.cue"}, Action::Error, "names no CD drive"},
        Case{{"file:///tmp/a%2"}, Action::Error, "names no CD drive"},
        Case{{"file:///tmp/a%00.cue"}, Action::Error, "names no CD drive"},
        Case{{"cdda://../etc/passwd"}, Action::Error, "names no CD drive"},
        Case{{"cdda:///dev/../etc/passwd"}, Action::Error, "names no CD drive"},
        Case{{"/run/user/1000/gvfs/cdda:host=..//x"}, Action::Error, "names no CD drive"}));

TEST(CommandLineTest, TheArgumentWinsOverTheVariable) {
  EXPECT_EQ(ChosenDrive(ParseCommandLine({"/dev/sr1"}), "/tmp/disc.cue"), "/dev/sr1");
  EXPECT_EQ(ChosenDrive(ParseCommandLine({}), "/tmp/disc.cue"), "/tmp/disc.cue");
  // A null pointer stands for an unset variable, and with no argument either the choice is empty.
  EXPECT_EQ(ChosenDrive(ParseCommandLine({}), nullptr), "");
}

TEST(CommandLineTest, HelpAndVersionPrintAndEndWell) {
  for (const char* option : {"--help", "--version"}) {
    std::ostringstream out, err;
    // FinishEarly returns the exit code when the process should end: 0 here, 2 for a bad command
    // line.
    EXPECT_EQ(FinishEarly(ParseCommandLine({option}), "quorvane", out, err), 0) << option;
    EXPECT_FALSE(out.str().empty()) << option;
    EXPECT_EQ(err.str(), "") << option;
  }
}

TEST(CommandLineTest, ABadCommandLineGivesTheUsageOnStandardError) {
  std::ostringstream out, err;
  EXPECT_EQ(FinishEarly(ParseCommandLine({"--bogus"}), "quorvane", out, err), 2);
  EXPECT_EQ(out.str(), "");
  // One search over both lines also proves that the usage follows the message directly.
  EXPECT_NE(err.str().find("quorvane: unknown option '--bogus'\nUsage: quorvane"), std::string::npos)
      << err.str();
  // No exit code means that the run goes on to open its window.
  EXPECT_EQ(FinishEarly(ParseCommandLine({"disc.cue"}), "quorvane", out, err), std::nullopt);
}

TEST(CommandLineTest, WarnsOnlyAboutADriveThatIsNotThere) {
  test_support::TempFolder folder;
  // Nothing creates this file in the temporary folder, so the path is sure to be missing.
  const std::string missing = folder / "typo.cue";
  std::ostringstream err;
  WarnIfMissing(missing, err);
  EXPECT_EQ(err.str(), "quorvane: " + missing + ": no such drive or disc image\n");
  std::ostringstream quiet;
  // The folder itself exists, which is enough to keep the warning away; an empty string names no
  // drive and is not warned of either.
  WarnIfMissing(folder.Path(), quiet);
  WarnIfMissing("", quiet);
  EXPECT_EQ(quiet.str(), "");
}

}  // namespace
}  // namespace startup
