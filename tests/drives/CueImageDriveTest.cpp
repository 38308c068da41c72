// The image drive beyond what every drive does (see the conformance suite):
// a missing sheet, one image under several spellings of its path, claims
// across processes, and re-reading the image.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "ImageFiles.h"
#include "drives/CueImageDrive.h"

namespace {

using drives::CueImageDrive;
using drives::DriveError;
using drives::DriveFault;
using drives_test::TempFolder;

DriveFault FaultOf(const std::function<void()>& command) {
  try {
    command();
  } catch (const DriveError& error) {
    return error.Fault();
  }
  throw std::runtime_error("the command did not fail");
}

class ImageDriveTest : public testing::Test {
 protected:
  void SetUp() override { WriteDisc(2, 1); }
  // A disc of `tracks` tracks of 100 sectors from file id `id`.
  void WriteDisc(int tracks, int id) {
    drives_test::WriteMarkedBin(folder_ / "disc.bin", id, tracks * 100);
    std::string cue = "FILE \"disc.bin\" BINARY\n";
    for (int t = 0; t < tracks; ++t) {
      char line[80];
      std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 00:%02d:%02d\n", t + 1, t * 100 / 75,
                    t * 100 % 75);
      cue += line;
    }
    drives_test::WriteText(cue_, cue);
  }

  TempFolder folder_;
  std::string cue_ = folder_ / "disc.cue";
};

TEST_F(ImageDriveTest, MissingSheetIsAnEmptyDrive) {
  CueImageDrive drive(folder_ / "nothing.cue");
  EXPECT_NO_THROW(drive.Claim());
  EXPECT_FALSE(drive.MediaPresent());
  EXPECT_EQ(FaultOf([&] { drive.ReadToc(); }), DriveFault::NotReady);
  std::int16_t sector[1176];
  EXPECT_EQ(FaultOf([&] { drive.ReadAudio(0, 1, sector); }), DriveFault::NotReady);
  EXPECT_TRUE(drive.CanEject());
  EXPECT_EQ(drive.Describe(), folder_ / "nothing.cue");
}

TEST_F(ImageDriveTest, ClaimIsExclusiveWithinTheProcess) {
  CueImageDrive first(cue_);
  CueImageDrive second(cue_);
  // The same image by another spelling of its path.
  CueImageDrive third(folder_.Path() + "/./../" + std::filesystem::path(folder_.Path()).filename().string() + "/disc.cue");
  first.Claim();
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
      _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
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
  drive.Claim();
  EXPECT_TRUE(drive.MediaPresent());
  EXPECT_EQ(drive.ReadToc().tracks.size(), 4u);
}

TEST_F(ImageDriveTest, ClosingOnABrokenImageReportsItAndStaysEmpty) {
  CueImageDrive drive(cue_);
  drive.Claim();
  drive.Eject();
  drives_test::WriteText(cue_, "FILE \"gone.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  EXPECT_EQ(FaultOf([&] { drive.CloseTray(); }), DriveFault::BadImage);
  EXPECT_FALSE(drive.MediaPresent());
  // The drive is still ours: fixing the image and cycling the tray works.
  WriteDisc(2, 1);
  drive.Eject();
  drive.CloseTray();
  EXPECT_TRUE(drive.MediaPresent());
}

}  // namespace
