// The image drive beyond what every drive does (see the conformance suite):
// a missing sheet, one image under several spellings of its path, claims
// across processes, and re-reading the image.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <vector>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "FaultOf.h"
#include "ImageFiles.h"
#include "drives/CueImageDrive.h"
#include "WarningLog.h"

namespace {

using namespace units::literals;

using drives::CueImageDrive;
using drives::DriveError;
using drives::DriveFault;
using drives_test::TempFolder;

using drives_test::FaultOf;

// Gives each test its own folder with a sheet of two tracks, which a test can rewrite through
// WriteDisc to stand for a change of disc.
class ImageDriveTest : public testing::Test {
 protected:
  void SetUp() override { WriteDisc(2, 1); }
  // A disc of `tracks` tracks of 100 sectors from file id `id`.
  void WriteDisc(int tracks, int id) {
    drives_test::WriteMarkedBin(folder_ / "disc.bin", id, tracks * 100);
    std::string cue = "FILE \"disc.bin\" BINARY\n";
    for (int t = 0; t < tracks; ++t) {
      char line[80];
      // The start is written as minutes, seconds and frames, with 75 frames to a second: the third
      // track starts at sector 200, so at 00:02:50. The minutes are fixed at 00, which holds for
      // up to 45 tracks.
      std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 00:%02d:%02d\n", t + 1, t * 100 / 75,
                    t * 100 % 75);
      cue += line;
    }
    drives_test::WriteText(cue_, cue);
  }

  test_support::WarningLog warnings_;  // a missing sheet is told
  TempFolder folder_;
  // Must stay below folder_, because members are built in the order of declaration and this one
  // uses the folder's path.
  std::string cue_ = folder_ / "disc.cue";
};

TEST_F(ImageDriveTest, MissingSheetIsAnEmptyDrive) {
  CueImageDrive drive(folder_ / "nothing.cue");
  // A sheet that is not there counts as no disc, not as a bad image: the claim works, and only the
  // reads fail, as NotReady.
  EXPECT_NO_THROW(drive.Claim());
  EXPECT_FALSE(drive.MediaPresent());
  EXPECT_EQ(FaultOf([&] { drive.ReadToc(); }), DriveFault::NotReady);
  // One sector of CD sound: 588 stereo frames, so 1176 samples of 16 bits.
  std::int16_t sector[1176];
  EXPECT_EQ(FaultOf([&] { drive.ReadAudio(0_sectors, 1_sectors, sector); }), DriveFault::NotReady);
  EXPECT_TRUE(drive.CanEject());
  EXPECT_EQ(drive.Describe(), folder_ / "nothing.cue");
}

TEST_F(ImageDriveTest, ClaimIsExclusiveWithinTheProcess) {
  CueImageDrive first(cue_);
  CueImageDrive second(cue_);
  // The same image by another spelling of its path.
  CueImageDrive third(folder_.Path() + "/./../" + std::filesystem::path(folder_.Path()).filename().string() + "/disc.cue");
  first.Claim();
  // Claims are not counted. Even the holder is refused a second one, and the single Release below
  // is enough to free the image.
  EXPECT_EQ(FaultOf([&] { first.Claim(); }), DriveFault::Busy);
  EXPECT_EQ(FaultOf([&] { second.Claim(); }), DriveFault::Busy);
  EXPECT_EQ(FaultOf([&] { third.Claim(); }), DriveFault::Busy);
  first.Release();
  EXPECT_NO_THROW(second.Claim());
  second.Release();
}

TEST_F(ImageDriveTest, ClaimIsExclusiveAcrossProcesses) {
  CueImageDrive drive(cue_);
  drive.Claim();
  // Tries the claim in a child process and brings the result back as its exit code: 0 for claimed,
  // 1 for busy, 2 for another drive fault.
  auto child_claim = [&] {
    pid_t child = fork();
    if (child == 0) {
      int code = 3;
      try {
        CueImageDrive theirs(cue_);
        theirs.Claim();
        code = 0;
      } catch (const DriveError& error) {
        code = error.Fault() == DriveFault::Busy ? 1 : 2;
      }
      // Ends the child at once, without unwinding the fixture it inherited or running the test
      // program's exit handlers a second time.
      _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child that did not exit normally gives -1, which matches neither expected result.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(child_claim(), 1) << "the child should have found the image busy";
  drive.Release();
  EXPECT_EQ(child_claim(), 0) << "the child should have claimed the released image";
}

TEST_F(ImageDriveTest, ClaimClosesTheTrayAndRereadsTheImage) {
  CueImageDrive drive(cue_);
  drive.Claim();
  EXPECT_EQ(drive.ReadToc().tracks.size(), 2u);
  drive.Eject();
  drive.Release();
  WriteDisc(4, 3);
  // There is no CloseTray call: the claim itself closes the tray left open by Eject. It also reads
  // the sheet anew, so the table has four tracks and not the two seen before.
  drive.Claim();
  EXPECT_TRUE(drive.MediaPresent());
  EXPECT_EQ(drive.ReadToc().tracks.size(), 4u);
}

TEST_F(ImageDriveTest, ClosingOnABrokenImageReportsItAndStaysEmpty) {
  CueImageDrive drive(cue_);
  drive.Claim();
  drive.Eject();
  // The sheet exists but names a data file that does not. Unlike a missing sheet, this is reported
  // as BadImage.
  drives_test::WriteText(cue_, "FILE \"gone.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  EXPECT_EQ(FaultOf([&] { drive.CloseTray(); }), DriveFault::BadImage);
  EXPECT_FALSE(drive.MediaPresent());
  // The drive is still ours: fixing the image and cycling the tray works.
  WriteDisc(2, 1);
  drive.Eject();
  drive.CloseTray();
  EXPECT_TRUE(drive.MediaPresent());
}

TEST_F(ImageDriveTest, TheClaimLeavesNoFileAnywhereAndIgnoresSquattedNames) {
  // Where lock files used to go: the runtime folder, or /tmp without one.
  TempFolder runtime;
  ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  {
    // The inner block ends the drive's life before the folders are searched, so a file left by its
    // release or its destruction would be found.
    CueImageDrive drive(cue_);
    drive.Claim();
    EXPECT_TRUE(drive.MediaPresent());
    drive.Release();
  }
  EXPECT_TRUE(std::filesystem::is_empty(runtime.Path()));
  for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
    EXPECT_NE(entry.path().extension(), ".lock") << entry.path();
  }
  ::unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(ImageDriveTest, AFifoInPlaceOfTheSheetNeverBlocksTheClaim) {
  const std::string fifo = folder_ / "fifo.cue";
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here. A claim that
  // opened the sheet in the plain way would hang, hence the time limit below.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  CueImageDrive drive(fifo);
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(FaultOf([&] { drive.Claim(); }), DriveFault::BadImage);
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(1));
}

TEST_F(ImageDriveTest, ASheetReplacedWhileTheTrayIsOpenIsHeldInItsTurn) {
  CueImageDrive drive(cue_);
  drive.Claim();
  drive.Eject();
  // Another disc: a new file renamed into place, as most tools write.
  const std::string fresh = folder_ / "fresh.cue";
  drives_test::WriteText(fresh, "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  // The path now leads to a different file, so a claim still resting on the old one would not keep
  // others out.
  ASSERT_EQ(std::rename(fresh.c_str(), cue_.c_str()), 0);
  drive.CloseTray();
  ASSERT_TRUE(drive.MediaPresent());
  CueImageDrive other(cue_);
  // Busy shows that CloseTray moved the claim to the new file; the Release below must then free
  // that one.
  EXPECT_EQ(FaultOf([&] { other.Claim(); }), DriveFault::Busy);
  drive.Release();
  EXPECT_NO_THROW(other.Claim());
}

TEST_F(ImageDriveTest, FilesCutShortWhilePlayingFailTheReadAndSaySo) {
  struct Case {
    const char* label;
    const char* file_line;
    std::function<void(const std::string&)> write;
  };
  // Both files hold 300 sectors of sound; for the FLAC that is 300 * 588 stereo frames.
  const Case cases[] = {
      {"BIN", "FILE \"disc.bin\" BINARY", [](const std::string& path) { drives_test::WriteMarkedBin(path, 1, 300); }},
      {"FLAC", "FILE \"disc.flac\" WAVE",
       [](const std::string& path) { drives_test::WriteSound(path, SF_FORMAT_FLAC, SF_FORMAT_PCM_16, 44100, 2, 300 * 588); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string data = folder_ / (c.label == std::string("BIN") ? "disc.bin" : "disc.flac");
    c.write(data);
    drives_test::WriteText(cue_, std::string(c.file_line) + "\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    CueImageDrive drive(cue_);
    drive.Claim();
    ASSERT_EQ(drive.ReadToc().tracks.size(), 1u);
    // Cut only after the table has been read, so the track still counts 300 sectors. The BIN keeps
    // 100 of them, which puts sector 280 inside the track but past the data. The FLAC loses the
    // same share of its packed bytes.
    ASSERT_EQ(::truncate(data.c_str(), static_cast<off_t>(std::filesystem::file_size(data) / 3)), 0);
    std::vector<std::int16_t> sector(1176);
    try {
      drive.ReadAudio(280_sectors, 1_sectors, sector.data());
      ADD_FAILURE() << "a read past the cut gave sound";
    } catch (const DriveError& error) {
      EXPECT_EQ(error.Fault(), DriveFault::ReadError);
      EXPECT_NE(std::string(error.what()).find("cut short"), std::string::npos) << error.what();
      // The message must name the data file that was cut, not the sheet the drive was opened with.
      EXPECT_NE(std::string(error.what()).find(data), std::string::npos) << error.what();
    }
    // The next round writes the same sheet and claims it with a new drive.
    drive.Release();
  }
}

}  // namespace
