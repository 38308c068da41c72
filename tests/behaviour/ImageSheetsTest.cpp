// Disc images of every sheet style played through the window: the track
// panel and the desktop's controls follow Next from the first track to the
// last, however the sheet numbers its tracks, and a disc with audio before
// its first track shows the addresses a drive would.

#include <filesystem>
#include <fstream>

#include "PlayerFixture.h"
#include "SheetStyles.h"
#include "drives/CueImageDrive.h"
#include "mpris/BarState.h"

namespace {

class SheetStyleTest : public PlayerTest, public testing::WithParamInterface<drives_test::GoodSheet> {};

TEST_P(SheetStyleTest, NextFromTheFirstTrackReachesTheLast) {
  const drives_test::GoodSheet& sheet = GetParam();
  test_support::TempFolder folder("quorvane-sheet");
  drives_test::MakeFiles(folder, sheet.files);
  drives_test::WriteText(folder / "disc.cue", sheet.cue);
  other_drive = std::make_shared<drives::CueImageDrive>(folder / "disc.cue");
  StartProgram();
  PressPower();
  Tick();
  const std::vector<drives::Track>& tracks = sheet.toc.tracks;
  EXPECT_EQ(Form1->TrackCount->Caption(), IntToStr(static_cast<int>(tracks.size())));
  EXPECT_EQ(Form1->TrackNumber->Caption(), IntToStr(tracks.front().number));
  EXPECT_EQ(mpris::ReadBar(*Form1->MediaPlayer1).track, tracks.front().number);
  for (std::size_t t = 1; t < tracks.size(); ++t) {
    ClickBar(btNext);
    Tick();
    EXPECT_EQ(Form1->TrackNumber->Caption(), IntToStr(tracks[t].number)) << "after Next number " << t;
    EXPECT_EQ(mpris::ReadBar(*Form1->MediaPlayer1).track, tracks[t].number) << "after Next number " << t;
  }
  // On the last track Next stays there.
  ClickBar(btNext);
  Tick();
  EXPECT_EQ(Form1->TrackNumber->Caption(), IntToStr(tracks.back().number));
  Form1->MediaPlayer1->Close();
}

INSTANTIATE_TEST_SUITE_P(Sheets, SheetStyleTest, testing::ValuesIn(drives_test::GoodSheets()));

// Track 1 at 03:22:70 in the file, after hidden audio: a drive puts it at
// 03:24:70 on the disc (two seconds of lead-in), and the player stands there
// at Power: the hidden audio plays only when sought back into.
TEST_F(PlayerTest, AudioBeforeTrackOneKeepsTheDiscsOwnAddresses) {
  test_support::TempFolder folder("quorvane-sheet");
  const int track1 = (3 * 60 + 22) * 75 + 70;
  std::filesystem::resize_file(
      [&] {
        std::ofstream(folder / "hidden.bin").close();
        return folder / "hidden.bin";
      }(),
      static_cast<std::uintmax_t>(track1 + 2 * 75 * 60) * drives::kBytesPerSector);  // sparse: silence
  drives_test::WriteText(folder / "disc.cue",
                         "FILE \"hidden.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 03:22:70\n"
                         "  TRACK 02 AUDIO\n    INDEX 01 04:22:70\n");
  other_drive = std::make_shared<drives::CueImageDrive>(folder / "disc.cue");
  StartProgram();
  PressPower();
  Tick();
  // Track 1 and the disc each last as the sheet says: the hidden audio
  // counts in neither.
  EXPECT_EQ(Values(), (std::vector<String>{"1", "1:00", "0:00", "2", "2:00", "3:24"}));
  Form1->MediaPlayer1->Close();
}

}  // namespace
