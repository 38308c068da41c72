// Which drive the real program opens: the one the user named, or the
// machine's own.

#include <gtest/gtest.h>


#include "ImageFiles.h"
#include "drives/CdioDrive.h"
#include "drives/ConfiguredDrive.h"
#include "drives/CueImageDrive.h"

namespace {

using drives::DriveError;
using drives::DriveFault;

class ConfiguredDriveTest : public testing::Test {
 protected:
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
    std::shared_ptr<drives::Drive> drive = drives::DriveNamed(c.path);
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(dynamic_cast<drives::CueImageDrive*>(drive.get()) != nullptr, c.image) << c.path;
    EXPECT_EQ(dynamic_cast<drives::CdioDrive*>(drive.get()) != nullptr, !c.image) << c.path;
    EXPECT_EQ(drive->Describe(), c.path);
  }
}

TEST_F(ConfiguredDriveTest, ADeviceThatIsNotThereIsNoDrive) {
  auto drive = drives::DriveNamed("/dev/quorvane-no-such-drive");
  try {
    drive->Claim();
    FAIL() << "claimed a drive that does not exist";
  } catch (const DriveError& error) {
    EXPECT_EQ(error.Fault(), DriveFault::NoDrive);
  }
}

TEST_F(ConfiguredDriveTest, NoNameMeansTheMachinesDefaultDrive) {
  // These machines may or may not have a drive; either way the answer is a
  // real drive or NoDrive.
  try {
    auto drive = drives::DriveNamed("");
    EXPECT_NE(dynamic_cast<drives::CdioDrive*>(drive.get()), nullptr);
  } catch (const DriveError& error) {
    EXPECT_EQ(error.Fault(), DriveFault::NoDrive) << error.what();
  }
}

}  // namespace
