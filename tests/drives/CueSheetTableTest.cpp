// Cue sheets against the image drive: what table of contents each good sheet
// gives and where its sectors come from, and how each bad one is refused.

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstdio>
#include <random>

#include "ImageFiles.h"
#include "SheetStyles.h"
#include "drives/CueImageDrive.h"
#include "drives/CueSheet.h"
#include "WarningLog.h"
#include "setup/Setup.h"

namespace {

using namespace units::literals;

using drives::CueImageDrive;
using drives::DriveError;
using drives::DriveFault;
using drives::TableOfContents;
using drives::Track;
using drives_test::GoodSheet;
using drives_test::kSilence;
using drives_test::MakeFiles;
using drives_test::Origin;
using drives_test::Probe;
using drives_test::TempFolder;

// The fixture holds nothing. It ties the GoodSheet parameter to the TEST_P below, so every sheet
// runs as a test of its own with its own folder and drive.
class GoodSheetTest : public testing::TestWithParam<GoodSheet> {};

// Writes the sheet's data files and the sheet into a fresh folder, claims a drive on it, and
// compares the whole table of contents first. Then each probe reads one disc sector and works out
// from the samples which file and sector they came from, so a wrong offset shows even when the
// table is right.
TEST_P(GoodSheetTest, GivesItsTableOfContentsAndSectors) {
  const GoodSheet& sheet = GetParam();
  TempFolder folder;
  MakeFiles(folder, sheet.files);
  drives_test::WriteText(folder / "disc.cue", sheet.cue);
  CueImageDrive drive(folder / "disc.cue");
  drive.Claim();
  // Stops here if no disc is seen, since the reads below would throw and hide the cause.
  ASSERT_TRUE(drive.MediaPresent());
  EXPECT_EQ(drive.ReadToc(), sheet.toc);
  for (const Probe& probe : sheet.probes) {
    // One sector for each probe, so a mismatch points at a single disc sector.
    auto samples = drives_test::ReadSectors(drive, probe.disc_sector, 1);
    EXPECT_EQ(drives_test::OriginOf(samples.data()), probe.origin) << "disc sector " << probe.disc_sector;
  }
  drive.Release();
}

// The sheets come from drives_test::GoodSheets(), so a new case is added there and needs no change
// here.
INSTANTIATE_TEST_SUITE_P(Sheets, GoodSheetTest, testing::ValuesIn(drives_test::GoodSheets()));

TEST(CueImageDrive, ReadsSpanningFilesAndGapsInOneCall) {
  TempFolder folder;
  // Each entry is a name, a mark that the samples carry, and a length in sectors. The marks 1 and
  // 2 let the check below tell the two files apart.
  MakeFiles(folder, {{"a.bin", 1, 20}, {"b.bin", 2, 20}});
  drives_test::WriteText(folder / "disc.cue",
                         "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                         "FILE \"b.bin\" BINARY\n  TRACK 02 AUDIO\n    PREGAP 00:00:05\n    INDEX 01 00:00:00\n");
  CueImageDrive drive(folder / "disc.cue");
  drive.Claim();
  // a.bin fills disc sectors 0 to 19, the five-sector PREGAP 20 to 24, and b.bin starts at 25.
  // Nine sectors from 18 therefore take two from a.bin, the whole gap, and two from b.bin.
  auto samples = drives_test::ReadSectors(drive, 18, 9);
  std::vector<Origin> origins;
  // A sector is 1176 16-bit samples, 588 for each of two channels, so sector s of the buffer
  // starts at s * 1176.
  for (int s = 0; s < 9; ++s) origins.push_back(drives_test::OriginOf(&samples[static_cast<std::size_t>(s) * 1176]));
  // Each pair is a file's mark and the sector within that file. b.bin begins again at 0, because
  // the gap takes up disc sectors but none of the file.
  std::vector<Origin> expected = {{1, 18}, {1, 19}, kSilence, kSilence, kSilence, kSilence, kSilence, {2, 0}, {2, 1}};
  EXPECT_EQ(origins, expected);
}

TEST(CueImageDrive, RefusesDataSectorsAndSectorsOffTheDisc) {
  TempFolder folder;
  // 200 sectors give the disc sectors 0 to 199. INDEX 01 00:01:00 puts the data track at 75, as a
  // second is 75 sectors.
  MakeFiles(folder, {{"d.bin", 1, 200}});
  drives_test::WriteText(folder / "disc.cue",
                         "FILE \"d.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                         "  TRACK 02 MODE2/2352\n    INDEX 01 00:01:00\n");
  CueImageDrive drive(folder / "disc.cue");
  drive.Claim();
  // Room for three sectors, the longest read in this test.
  std::vector<std::int16_t> buffer(3 * 1176);
  struct Case {
    int first, count;
  };
  // In order: the first data sector, a read that starts in audio but runs into it (73, 74, 75),
  // the last data sector, one before the disc, one just past its end, and a negative count.
  for (Case bad : {Case{75, 1}, Case{73, 3}, Case{199, 1}, Case{-1, 1}, Case{200, 1}, Case{0, -1}}) {
    try {
      // The limit of 3 matches the buffer, so a longer case added to the list could not write past
      // its end.
      drive.ReadAudio(units::Sectors{bad.first}, units::Sectors{std::min(bad.count, 3)}, buffer.data());
      // ADD_FAILURE notes the failure and goes on, so one accepted read does not keep the other
      // cases from running.
      ADD_FAILURE() << "read " << bad.first << "+" << bad.count << " succeeded";
    } catch (const DriveError& error) {
      EXPECT_EQ(error.Fault(), DriveFault::ReadError) << bad.first << "+" << bad.count;
    }
  }
  // Sectors 72 to 74 are the last audio before the data track at 75. This shows that the refusals
  // above start exactly at the border.
  EXPECT_NO_THROW(drive.ReadAudio(72_sectors, 3_sectors, buffer.data()));
}

// A sheet made from a rip's track list may put its data track in a sound
// file: it is listed, and never played.
TEST(CueImageDrive, ListsADataTrackInASoundFile) {
  TempFolder folder;
  // Three seconds of 44100 Hz stereo make 225 sectors, so the data track at 00:02:00, sector 150,
  // lies inside the sound file.
  drives_test::WriteSound(folder / "a.wav", SF_FORMAT_WAV, SF_FORMAT_PCM_16, 44100, 2, 3 * 44100);
  drives_test::WriteText(folder / "disc.cue", "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                              "  TRACK 02 MODE1/2352\n    INDEX 01 00:02:00\n");
  CueImageDrive drive(folder / "disc.cue");
  drive.Claim();
  const TableOfContents toc = drive.ReadToc();
  // An ASSERT, because the lines below index both tracks.
  ASSERT_EQ(toc.tracks.size(), 2u);
  EXPECT_TRUE(toc.tracks[0].audio);
  EXPECT_FALSE(toc.tracks[1].audio);
  std::vector<std::int16_t> buffer(1176);
  // 149 is the last sector of track 1, and 150 below is the first of the data track.
  EXPECT_NO_THROW(drive.ReadAudio(149_sectors, 1_sectors, buffer.data()));
  try {
    drive.ReadAudio(150_sectors, 1_sectors, buffer.data());
    ADD_FAILURE() << "the data track was read as sound";
  } catch (const DriveError& error) {
    EXPECT_EQ(error.Fault(), DriveFault::ReadError);
  }
}

// A mode word the reader does not know is told on the device trace, one
// line each time the sheet is read; known words say nothing.
TEST(CueImageDrive, TracesAModeWordItDoesNotKnow) {
  // Declared before the scope, so that it outlives the trace function, which holds a reference to
  // it.
  std::vector<std::string> trace;
  platform::Setup setup;
  setup.trace = [&trace](const std::string& line) { trace.push_back(line); };
  setup.warn = [](const std::string&) {};
  // The setup has to be in place before the drive is made and claimed, or the line from reading
  // the sheet would not land in the vector.
  platform::SetupScope scope(std::move(setup));
  TempFolder folder;
  MakeFiles(folder, {{"a.bin", 1, 300}});
  drives_test::WriteText(folder / "disc.cue", "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                              "  TRACK 02 MODE1/2352\n    INDEX 01 00:01:00\n"
                                              "  TRACK 03 MODEx/2xxx\n    INDEX 01 00:02:00\n");
  CueImageDrive drive(folder / "disc.cue");
  drive.Claim();
  // Comparing the whole list also proves that MODE1/2352 on track 2 added no line. The message
  // starts with the sheet's full path.
  const std::vector<std::string> expected = {folder / "disc.cue" +
                                             ": track 3 has the unknown mode 'MODEx/2xxx', taken for a data track"};
  EXPECT_EQ(trace, expected);
  // Opening and closing the tray makes the drive read the sheet again without a new Claim, which
  // brings the trace to two lines.
  drive.Eject();
  drive.CloseTray();
  EXPECT_EQ(trace.size(), 2u);
}

// TITLE and PERFORMER: the disc's before the first TRACK, a track's after
// its TRACK line, quoted or not, in UTF-8 or Latin-1.
struct TextSheet {
  // Names the case in test output, through the operator<< below.
  const char* label;
  std::string lines;  // put in front of a one-file, two-track sheet's parts
  // Goes between the TRACK 01 line and its INDEX, so these lines belong to track 1. The next field
  // does the same for track 2.
  std::string after_track1;
  std::string after_track2;
  drives::DiscText disc;
  // One entry for each track in sheet order. It needs two, as the sheet built by the test has two
  // tracks; an empty entry means no text.
  std::vector<drives::DiscText> tracks;
};

// GoogleTest prints a parameter with this operator when it has one, so a failure shows the label
// instead of the raw bytes.
std::ostream& operator<<(std::ostream& out, const TextSheet& sheet) { return out << sheet.label; }

// 400 bytes, well over the 255 that the table below expects to be left.
const std::string kLongTitle(400, 'x');
// Builds long titles from characters of several bytes. 200 two-byte characters are 400 bytes, and
// 127 of them (254 bytes) are kept, because a 128th would end at 256 and cutting at 255 would
// split it.
std::string Repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Only an outer pair of quotes is taken off, so "12" Single" gives 12" Single, while an unclosed
// quote stays as part of the text. Some literals are split after a hex escape, since a following b
// or e would be read as another hex digit.
const TextSheet kTextSheets[] = {
    {"disc and tracks, quoted", "TITLE \"The Album\"\nPERFORMER \"The Band\"\n",
     "    TITLE \"Opening Song\"\n    PERFORMER \"A Guest\"\n", "    TITLE \"Second Song\"\n",
     {"The Album", "The Band"}, {{"Opening Song", "A Guest"}, {"Second Song", ""}}},
    {"none at all", "", "", "", {}, {{}, {}}},
    {"unquoted words take the rest of the line", "TITLE Plain Words Here\nPERFORMER Solo\n", "", "", {"Plain Words Here", "Solo"},
     {{}, {}}},
    {"quotes inside are kept, an unclosed quote costs nothing", "TITLE \"Rock \"n\" Roll\"\n",
     "    TITLE \"12\" Single\"\n", "    TITLE \"Unclosed\n", {"Rock \"n\" Roll", ""}, {{"12\" Single", ""}, {"\"Unclosed", ""}}},
    {"spaces, tabs and an empty title", "TITLE\t\"  Spaced  \"  \nPERFORMER \"\"\n", "", "", {"Spaced", ""}, {{}, {}}},
    {"UTF-8 kept, Latin-1 converted", "TITLE \"\xC3\x9C" "ber \xE2\x99\xAA\"\nPERFORMER \"Caf\xE9 M\xFC" "ller\"\n", "", "",
     {"\xC3\x9C" "ber \xE2\x99\xAA", "Caf\xC3\xA9 M\xC3\xBC" "ller"}, {{}, {}}},
    {"a long title is cut, at a character boundary", "TITLE \"" + kLongTitle + "\"\n",
     "    TITLE \"" + Repeated("\xC3\xA9", 200) + "\"\n", "", {std::string(255, 'x'), ""},
     {{Repeated("\xC3\xA9", 127), ""}, {}}},
    {"the last line of a kind wins", "TITLE \"Draft\"\nTITLE \"Final\"\n", "    PERFORMER \"One\"\n    PERFORMER \"Two\"\n",
     "", {"Final", ""}, {{"", "Two"}, {}}},
};

class TextSheetTest : public testing::TestWithParam<TextSheet> {};

// Puts the case's pieces into a fixed two-track sheet and gives it straight to the parser. No
// drive or folder is involved, so a.bin need not exist.
TEST_P(TextSheetTest, KeepsTitlesAndPerformers) {
  const TextSheet& sheet = GetParam();
  const std::string text = sheet.lines + "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n" + sheet.after_track1 +
                           "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n" + sheet.after_track2 +
                           "    INDEX 01 00:01:00\n";
  const drives::cue::CueSheet cue = drives::cue::ParseCueSheet(text, "text.cue");
  EXPECT_EQ(cue.text, sheet.disc);
  // The loop below indexes the expected list by the parsed tracks, so the two sizes must agree
  // first.
  ASSERT_EQ(cue.tracks.size(), sheet.tracks.size());
  for (std::size_t t = 0; t < cue.tracks.size(); ++t) EXPECT_EQ(cue.tracks[t].text, sheet.tracks[t]) << "track " << t + 1;
}

INSTANTIATE_TEST_SUITE_P(Sheets, TextSheetTest, testing::ValuesIn(kTextSheets));

// A TITLE between FILE and the first TRACK is still the disc's; after a
// track's INDEX lines it is still that track's.
TEST(CueSheet, TextBelongsToWhatCameBefore) {
  const drives::cue::CueSheet cue = drives::cue::ParseCueSheet(
      "FILE \"a.bin\" BINARY\nTITLE \"Disc\"\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n    TITLE \"Late\"\n", "late.cue");
  EXPECT_EQ(cue.text.title, "Disc");
  // The TITLE follows INDEX 01, but no new TRACK has begun, so it goes to track 1 and leaves the
  // disc's title alone.
  EXPECT_EQ(cue.tracks[0].text.title, "Late");
}

// FLAGS after a TRACK: PRE marks it pre-emphasised, alone or among the
// other flags; the other flags, and FLAGS before any TRACK, do not.
TEST(CueSheet, FlagsPreMarksItsTrackPreemphasised) {
  // The flags line is given to track 2, and the second field is what that track should then
  // report.
  const struct {
    std::string flags_line;
    bool preemphasis;
  } cases[] = {
      {"FLAGS PRE", true}, {"FLAGS DCP PRE", true}, {"FLAGS PRE 4CH SCMS", true},
      {"FLAGS DCP", false}, {"FLAGS 4CH SCMS", false}, {"FLAGS", false},
  };
  // Each sheet also opens with FLAGS PRE before any TRACK. Track 1 has no flags of its own, so it
  // would turn true if that early line leaked into it.
  for (const auto& c : cases) {
    const drives::cue::CueSheet cue = drives::cue::ParseCueSheet(
        "FLAGS PRE\nFILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    " +
            c.flags_line + "\n    INDEX 01 00:01:00\n",
        "flags.cue");
    ASSERT_EQ(cue.tracks.size(), 2u);
    EXPECT_FALSE(cue.tracks[0].preemphasis) << c.flags_line;
    EXPECT_EQ(cue.tracks[1].preemphasis, c.preemphasis) << c.flags_line;
  }
}

// The image drive's table of contents carries the flag to the player.
TEST(CueImageDrive, TellsWhichTracksArePreemphasised) {
  TempFolder folder;
  // 20 sectors are enough, as track 2 starts at 00:00:10, which is sector 10.
  MakeFiles(folder, {{"a.bin", 1, 20}});
  drives_test::WriteText(folder / "disc.cue",
                         "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    FLAGS DCP PRE\n    INDEX 01 00:00:00\n"
                         "  TRACK 02 AUDIO\n    INDEX 01 00:00:10\n");
  CueImageDrive drive(folder / "disc.cue");
  drive.Claim();
  const TableOfContents toc = drive.ReadToc();
  ASSERT_EQ(toc.tracks.size(), 2u);
  EXPECT_TRUE(toc.tracks[0].preemphasis);
  EXPECT_FALSE(toc.tracks[1].preemphasis);
}

// A sheet that must be refused, with the data files to put beside it. An empty file list leaves
// the sheet alone in its folder.
struct BadSheet {
  const char* label;
  std::string cue;
  std::vector<drives_test::MarkedFile> files;
  // A piece is enough, since the full message can hold the temporary folder's path or the sound
  // library's own words.
  std::string message;  // a piece of the error message
};

std::ostream& operator<<(std::ostream& out, const BadSheet& sheet) { return out << sheet.label; }

// Shared by most of the bad sheets. It stands above the table because globals in one source file
// are initialised in order, and the table's strings are built from it.
const std::string kTrack1 = "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";

// Each sheet has one fault for its message to name. In the too-short case, a.bin has 100 sectors
// while track 2 starts at two seconds, sector 150. The garbage case gives its length of 10 so that
// the NUL bytes stay in the string.
const BadSheet kBadSheets[] = {
    {"empty file", "", {}, "no tracks"},
    {"only comments", "REM nothing here\n", {}, "no tracks"},
    {"garbage bytes", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10) + "junk", {}, "binary data"},
    {"missing data file", "FILE \"gone.bin\" BINARY\n" + kTrack1, {}, "gone.bin' is missing"},
    {"missing file of another machine: every path tried is named",
     "FILE \"Album\\gone.bin\" BINARY\n" + kTrack1, {}, "'Album\\gone.bin' is missing (tried '"},
    {"several files match ignoring case", "FILE \"Disc.bin\" BINARY\n" + kTrack1,
     {{"DISC.BIN", 1, 10}, {"disc.bin", 2, 10}}, "could be any of 'DISC.BIN', 'disc.bin'"},
    {"data file too short", "FILE \"a.bin\" BINARY\n" + kTrack1 + "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n",
     {{"a.bin", 1, 100}}, "a.bin' is too short"},
    {"data file empty", "FILE \"a.bin\" BINARY\n" + kTrack1, {{"a.bin", 1, 0}}, "a.bin' is too short"},
    {"FILE with no TRACK", "FILE \"a.bin\" BINARY\n" + kTrack1 + "FILE \"b.bin\" BINARY\n",
     {{"a.bin", 1, 10}, {"b.bin", 2, 10}}, "FILE 'b.bin' holds no track"},
    {"TRACK before FILE", kTrack1 + "FILE \"a.bin\" BINARY\n", {{"a.bin", 1, 10}}, "before any FILE"},
    {"INDEX out of order across tracks",
     "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:05:00\n  TRACK 02 AUDIO\n    INDEX 01 00:03:00\n",
     {{"a.bin", 1, 1000}}, "line 5: INDEX 01 at 00:03:00 is not after"},
    {"INDEX numbers backwards",
     "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n    INDEX 03 00:01:00\n    INDEX 02 00:02:00\n",
     {{"a.bin", 1, 1000}}, "INDEX 02 comes after INDEX 3"},
    {"track with no INDEX 01",
     "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n",
     {{"a.bin", 1, 1000}}, "track 1 has no INDEX 01"},
    {"audio track with only INDEX 00",
     "FILE \"a.bin\" BINARY\n" + kTrack1 + "  TRACK 02 AUDIO\n    INDEX 00 00:01:00\n",
     {{"a.bin", 1, 1000}}, "track 2 has no INDEX 01"},
    {"sessions out of order", "REM SESSION 02\nFILE \"a.bin\" BINARY\n" + kTrack1 + "REM SESSION 01\n",
     {{"a.bin", 1, 10}}, "session 01 comes after session 2"},
    {"seconds past 59", "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:60:00\n", {{"a.bin", 1, 10}},
     "bad time '00:60:00'"},
    {"frames past 74", "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:75\n", {{"a.bin", 1, 10}},
     "bad time"},
    {"a type word of a sound file on a file that is not one", "FILE \"a.mp3\" MP3\n" + kTrack1,
     {{"a.mp3", 1, 10}}, "a.mp3' cannot be read as sound: "},
    {"unknown command", "FILE \"a.bin\" BINARY\n" + kTrack1 + "  BOGUS 1 2\n", {{"a.bin", 1, 10}},
     "unknown command 'BOGUS'"},
    {"unclosed quote", "FILE \"a.bin BINARY\n" + kTrack1, {}, "quote is not closed"},
    {"FILE naming a folder", "FILE \".\" BINARY\n" + kTrack1, {}, "is not a plain file"},
    {"sound file that is not sound", "FILE \"a.bin\" WAVE\n" + kTrack1, {{"a.bin", 1, 10}},
     "a.bin' cannot be read as sound"},
};

class BadSheetTest : public testing::TestWithParam<BadSheet> {};

// Claim must throw BadImage with the expected piece in its text. The second half then checks that
// the failed claim left nothing held on that path.
TEST_P(BadSheetTest, ClaimFailsWithBadImageNamingTheFault) {
  const BadSheet& sheet = GetParam();
  test_support::WarningLog warnings;  // the missing sheet at the end is told
  TempFolder folder;
  MakeFiles(folder, sheet.files);
  drives_test::WriteText(folder / "bad.cue", sheet.cue);
  CueImageDrive drive(folder / "bad.cue");
  try {
    drive.Claim();
    // FAIL returns from the test at once, so the checks on a refused image do not run for a sheet
    // that was accepted.
    FAIL() << "the sheet was accepted";
  } catch (const DriveError& error) {
    EXPECT_EQ(error.Fault(), DriveFault::BadImage);
    EXPECT_NE(std::string(error.what()).find(sheet.message), std::string::npos) << error.what();
  }
  // A refused image leaves the drive empty and free for the next claim.
  EXPECT_FALSE(drive.MediaPresent());
  // With the bad sheet still there, the second claim would throw BadImage again. A missing sheet
  // is an empty drive that can be claimed, so only a path still held could make it fail.
  std::remove((folder / "bad.cue").c_str());
  CueImageDrive other(folder / "bad.cue");
  EXPECT_NO_THROW(other.Claim());
}

INSTANTIATE_TEST_SUITE_P(Sheets, BadSheetTest, testing::ValuesIn(kBadSheets));

// Damaged sheets must be refused or read, never crash: random bytes, and a
// good sheet with random lines cut, doubled, or with characters changed.
TEST(CueImageDrive, SurvivesDamagedSheets) {
  TempFolder folder;
  // Both files are long enough for the undamaged sheet: track 2 starts at sector 225 of a.bin's
  // 600.
  MakeFiles(folder, {{"a.bin", 1, 600}, {"b.bin", 2, 300}});
  const std::string good =
      "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 00 00:02:00\n"
      "    INDEX 01 00:03:00\nFILE \"b.bin\" BINARY\n  TRACK 03 MODE1/2352\n    INDEX 01 00:00:00\n";
  // Mostly characters that sheets are made of, so that many edits give near-valid lines, plus a
  // control byte and a byte that is not valid UTF-8.
  const std::string alphabet = "FILETRACKINDEX0123456789:\" \n\tAUDIOMODE/BINARYWAVE\x01\xff";
  // A fixed seed, so that a failing round comes back on the next run of the same build.
  std::mt19937 random(20261215);
  int accepted = 0;
  for (int round = 0; round < 300; ++round) {
    std::string sheet = good;
    // Every third round is pure noise of 0 to 399 bytes. The others start from the good sheet and
    // take one to four edits.
    if (round % 3 == 0) {
      sheet.assign(random() % 400, ' ');
      for (char& c : sheet) c = static_cast<char>(random() % 256);
    } else {
      for (int edit = 0; edit < 1 + round % 4; ++edit) {
        std::size_t at = random() % sheet.size();
        switch (random() % 3) {
          case 0: sheet[at] = alphabet[random() % alphabet.size()]; break;
          // Cuts up to 11 characters. erase stops at the end of the string, and at is below the
          // size, so it cannot throw.
          case 1: sheet.erase(at, random() % 12); break;
          // substr makes a copy first, so a sheet can be given a piece of itself.
          default: sheet.insert(at, sheet.substr(random() % sheet.size(), random() % 30)); break;
        }
        // Keeps the next edit from taking a remainder by a size of zero.
        if (sheet.empty()) sheet = "\n";
      }
    }
    drives_test::WriteText(folder / "fuzz.cue", sheet);
    // Made anew each round and dropped without a Release, so its destructor must free the path for
    // the next round's Claim.
    CueImageDrive drive(folder / "fuzz.cue");
    try {
      drive.Claim();
      ++accepted;
      TableOfContents toc = drive.ReadToc();
      // Must hold before front() and back() are used below.
      ASSERT_FALSE(toc.tracks.empty());
      EXPECT_GT(toc.leadout, toc.tracks.back().start);
      std::vector<std::int16_t> buffer(1176);
      // Damage can turn the first track into data, and then ReadError is the right answer. It is
      // caught here because the outer handler accepts only BadImage.
      try {
        drive.ReadAudio(toc.tracks.front().start, 1_sectors, buffer.data());
      } catch (const DriveError& error) {
        EXPECT_EQ(error.Fault(), DriveFault::ReadError);
      }
    } catch (const DriveError& error) {
      // An ASSERT, so the first wrong fault ends the run and its message is not buried by later
      // rounds.
      ASSERT_EQ(error.Fault(), DriveFault::BadImage) << error.what();
    }
  }
  // Some light damage (a changed title digit, say) still reads.
  EXPECT_GT(accepted, 0);
}

}  // namespace
