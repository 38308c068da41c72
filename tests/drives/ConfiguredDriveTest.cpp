// Which drive the real program opens: the one QUORVANE_CDROM names, or the
// machine's own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "ImageFiles.h"
#include "drives/CdioDrive.h"
#include "drives/ConfiguredDrive.h"
#include "drives/CueImageDrive.h"

namespace {

using drives::DriveError;
using drives::DriveFault;

// Sets QUORVANE_CDROM for one test and puts back what was there.
class ConfiguredDriveTest : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("QUORVANE_CDROM")) saved_ = old;
  }
  void TearDown() override {
    if (saved_) {
      setenv("QUORVANE_CDROM", saved_->c_str(), 1);
    } else {
      unsetenv("QUORVANE_CDROM");
    }
  }
  std::optional<std::string> saved_;
  drives_test::TempFolder folder_;
};

TEST_F(ConfiguredDriveTest, PicksTheDriveKindFromThePath) {
  drives_test::WriteText(folder_ / "image.data", "not even a cue sheet");
  struct Case {
    std::string path;
    bool image;
  };
  for (const Case& c : {Case{folder_ / "disc.cue", true}, Case{folder_ / "DISC.CUE", true},
                        Case{folder_ / "image.data", true}, Case{"/dev/quorvane-no-such-drive", false},
                        Case{"/dev/null", false}}) {
    setenv("QUORVANE_CDROM", c.path.c_str(), 1);
    std::shared_ptr<drives::Drive> drive = drives::ConfiguredDrive();
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(dynamic_cast<drives::CueImageDrive*>(drive.get()) != nullptr, c.image) << c.path;
    EXPECT_EQ(dynamic_cast<drives::CdioDrive*>(drive.get()) != nullptr, !c.image) << c.path;
    EXPECT_EQ(drive->Describe(), c.path);
  }
}

TEST_F(ConfiguredDriveTest, ADeviceThatIsNotThereIsNoDrive) {
  setenv("QUORVANE_CDROM", "/dev/quorvane-no-such-drive", 1);
  auto drive = drives::ConfiguredDrive();
  try {
    drive->Claim();
    FAIL() << "claimed a drive that does not exist";
  } catch (const DriveError& error) {
    EXPECT_EQ(error.Fault(), DriveFault::NoDrive);
  }
}

TEST_F(ConfiguredDriveTest, UnsetMeansTheMachinesDefaultDrive) {
  unsetenv("QUORVANE_CDROM");
  // These machines may or may not have a drive; either way the answer is a
  // real drive or NoDrive.
  try {
    auto drive = drives::ConfiguredDrive();
    EXPECT_NE(dynamic_cast<drives::CdioDrive*>(drive.get()), nullptr);
  } catch (const DriveError& error) {
    EXPECT_EQ(error.Fault(), DriveFault::NoDrive) << error.what();
  }
}

}  // namespace
