// The real binary's command line: help, version and bad options end it at
// once; a drive or disc image (a sheet, or a sound file with its sheet
// inside) named on it is the drive of the run.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "Desktop.h"
#include "MainWindowPoints.h"

namespace e2e {
namespace {

TEST(CommandLineE2E, HelpVersionAndBadOptionsEndAtOnceWithoutADisplay) {
  const Environment no_display{{"DISPLAY", ""}};
  const auto help = e2e::Run({QUORVANE_BINARY, "--help"}, no_display);
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.output.find("Usage: quorvane [DRIVE-OR-IMAGE]"), std::string::npos) << help.output;
  const auto version = e2e::Run({QUORVANE_BINARY, "--version"}, no_display);
  EXPECT_EQ(version.code, 0);
  EXPECT_NE(version.output.find("CD Quorvane 1.0"), std::string::npos) << version.output;
  const auto bad = e2e::Run({QUORVANE_BINARY, "--shuffle"}, no_display);
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.output.find("unknown option '--shuffle'"), std::string::npos) << bad.output;
  EXPECT_NE(bad.output.find("Usage:"), std::string::npos) << bad.output;
}

TEST(CommandLineE2E, AMissingSheetIsReportedAndPowerThenFindsNoDisc) {
  Desktop desktop;
  const std::string typo = desktop.Folder() + "/disc/tnoes.cue";
  desktop.StartPlayer({}, {typo});
  const auto main = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(main.empty());
  EXPECT_NE(desktop.PlayerLog().find(typo + ": no such drive or disc image"), std::string::npos)
      << desktop.PlayerLog();
  PressPower(desktop, main);
  const auto box = desktop.WaitForWindow("ERROR");
  ASSERT_FALSE(box.empty());
  desktop.Keys(box, "Return");
  EXPECT_TRUE(desktop.WindowGone(box));
}

TEST(CommandLineE2E, TheArgumentWinsOverTheVariable) {
  Desktop desktop;
  desktop.StartPlayer({{"QUORVANE_CDROM", desktop.Folder() + "/missing.cue"}},
                      {desktop.DiscImage()});
  const auto main = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(main.empty());
  const auto mark = desktop.TraceMark();
  PressPower(desktop, main);
  // Power opens the device; the first tick after it fills the track panel.
  const auto opened = desktop.WaitForTrace("open cdaudio", mark);
  ASSERT_TRUE(opened);
  ASSERT_TRUE(desktop.WaitForTick(*opened));
  desktop.Screenshot(main, "main-disc-stopped-from-argument");
  EXPECT_LE(desktop.DifferingPixels(std::string(REFERENCE_DIR) + "/main-disc-stopped.png",
                                    std::string(ARTIFACT_DIR) + "/main-disc-stopped-from-argument.png"),
            40)
      << "Power did not find the disc named on the command line";
  EXPECT_EQ(desktop.PlayerLog().find("no such drive"), std::string::npos) << desktop.PlayerLog();
}

std::string LittleEndian(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
  return out;
}

// A FLAC of ten seconds with a three-track sheet in its CUESHEET comment,
// made by the real tools from a WAVE of silence.
std::string WriteFlacWithSheet(const std::string& folder) {
  const std::uint32_t bytes = 10 * 44100 * 4;
  std::ofstream(folder + "/album.wav", std::ios::binary)
      << "RIFF" + LittleEndian(36 + bytes, 4) + "WAVEfmt " + LittleEndian(16, 4) + LittleEndian(1, 2) +
             LittleEndian(2, 2) + LittleEndian(44100, 4) + LittleEndian(44100 * 4, 4) + LittleEndian(4, 2) +
             LittleEndian(16, 2) + "data" + LittleEndian(bytes, 4) + std::string(bytes, '\0');
  std::ofstream(folder + "/album.cue")
      << "FILE \"album.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
         "    INDEX 01 00:03:00\n  TRACK 03 AUDIO\n    INDEX 01 00:07:00\n";
  const std::string flac = folder + "/album.flac";
  const auto encoded = Run({"flac", "-s", "-f", "-o", flac, folder + "/album.wav"});
  EXPECT_EQ(encoded.code, 0) << encoded.output;
  const auto tagged = Run({"metaflac", "--set-tag-from-file=CUESHEET=" + folder + "/album.cue", flac});
  EXPECT_EQ(tagged.code, 0) << tagged.output;
  return flac;
}

TEST(CommandLineE2E, ASoundFileWithItsSheetInsidePlaysAsItsDisc) {
  Desktop desktop;
  const std::string flac = WriteFlacWithSheet(desktop.Folder());
  desktop.StartPlayer({}, {flac});
  const auto main = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(main.empty());
  const auto mark = desktop.TraceMark();
  PressPower(desktop, main);
  // The disc panel asks for the track count and the disc's length (packed
  // minutes, seconds and frames: 00:10:00).
  EXPECT_TRUE(desktop.WaitForTrace("status number of tracks = 3", mark)) << desktop.PlayerLog();
  EXPECT_TRUE(desktop.WaitForTrace("status length = 0x00000a00", mark)) << desktop.PlayerLog();
  EXPECT_EQ(desktop.PlayerLog().find("bad disc image"), std::string::npos) << desktop.PlayerLog();
}

}  // namespace
}  // namespace e2e
