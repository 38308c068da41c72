// What can be checked of the real-drive code without a CD drive: it refuses
// paths that are not drives with a clear error and never crashes.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "ImageFiles.h"
#include "drives/CdioDrive.h"

namespace {

using drives::CdioDrive;
using drives::DriveError;
using drives::DriveFault;

TEST(CdioDrive, RefusesWhatIsNotADrive) {
  drives_test::TempFolder folder;
  drives_test::WriteText(folder / "plain.iso", "just a file");
  struct Case {
    std::string path;
    std::string message;
  };
  for (const Case& c : {Case{"/dev/quorvane-no-such-drive", "there is no drive /dev/quorvane-no-such-drive"},
                        Case{folder / "plain.iso", "plain.iso is not a CD drive"},
                        Case{"/dev/null", "/dev/null is not a CD drive"},
                        Case{folder.Path(), "is not a CD drive"}}) {
    CdioDrive drive(c.path);
    try {
      drive.Claim();
      ADD_FAILURE() << c.path << " was claimed";
    } catch (const DriveError& error) {
      EXPECT_EQ(error.Fault(), DriveFault::NoDrive) << c.path;
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
    EXPECT_FALSE(drive.MediaPresent());
  }
}

// A block device that answers no CD ioctls; loop devices exist on most
// machines, but only root may open them.
TEST(CdioDrive, RefusesABlockDeviceThatIsNotACdDrive) {
  struct stat info{};
  if (::stat("/dev/loop0", &info) != 0 || !S_ISBLK(info.st_mode) || ::access("/dev/loop0", R_OK) != 0) {
    GTEST_SKIP() << "no readable /dev/loop0 here";
  }
  CdioDrive drive("/dev/loop0");
  try {
    drive.Claim();
    FAIL() << "/dev/loop0 was claimed";
  } catch (const DriveError& error) {
    EXPECT_EQ(error.Fault(), DriveFault::NoDrive);
    EXPECT_STREQ(error.what(), "/dev/loop0 is not a CD drive");
  }
}

TEST(CdioDrive, AnUnclaimedDriveIsNotReady) {
  CdioDrive drive("/dev/quorvane-no-such-drive");
  std::int16_t sector[drives::kSamplesPerSector];
  for (auto command : std::vector<std::function<void()>>{[&] { drive.ReadToc(); },
                                                         [&] { drive.ReadAudio(0, 1, sector); },
                                                         [&] { drive.Eject(); }, [&] { drive.CloseTray(); }}) {
    try {
      command();
      ADD_FAILURE() << "an unclaimed drive obeyed";
    } catch (const DriveError& error) {
      EXPECT_EQ(error.Fault(), DriveFault::NotReady);
    }
  }
  drive.Release();
  EXPECT_EQ(drive.Describe(), "/dev/quorvane-no-such-drive");
}

}  // namespace
