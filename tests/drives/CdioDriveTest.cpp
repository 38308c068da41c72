// The real-drive code beyond what every drive does (see the conformance
// suite): it refuses paths that are not drives with a clear error, ejects
// and unlocks the door even when another program holds the node, and never
// makes the window wait for a slow read.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "DriveKinds.h"
#include "ImageFiles.h"
#include "drives/CdioDrive.h"

namespace {

using namespace units::literals;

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
    EXPECT_EQ(drive.Describe(), c.path);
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

// A second program holding the node open: a desktop's disk monitor.
class OtherOpener {
 public:
  explicit OtherOpener(const std::string& node) : fd_(::open(node.c_str(), O_RDONLY | O_NONBLOCK)) {}
  ~OtherOpener() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Fd() const { return fd_; }

 private:
  int fd_;
};

const drives_test::DiscSpec kDisc{{100, 100}};

TEST(CdioDriveOnEmulated, EjectsWhenAnotherProgramHoldsTheNode) {
  drives_test::EmulatedKind kind;
  auto drive = kind.Make(&kDisc);
  drive->Claim();
  OtherOpener monitor(kind.Node());
  ASSERT_GE(monitor.Fd(), 0);
  EXPECT_NO_THROW(drive->Eject());
  EXPECT_FALSE(drive->MediaPresent());
  EXPECT_EQ(kind.StateValue("tray"), "open");
  EXPECT_EQ(kind.StateValue("ejects"), "1");
  drive->Release();
}

TEST(CdioDriveOnEmulated, LeavesTheDoorUnlockedWhoeverLockedIt) {
  drives_test::EmulatedKind kind;
  auto drive = kind.Make(&kDisc);
  drive->Claim();
  {
    OtherOpener locker(kind.Node());
    ASSERT_EQ(::ioctl(locker.Fd(), CDROM_LOCKDOOR, 1), 0);
    ASSERT_EQ(kind.StateValue("locked"), "yes");
    drive->Eject();  // unlocks first
    EXPECT_EQ(kind.StateValue("tray"), "open");
    drive->CloseTray();
    ASSERT_EQ(::ioctl(locker.Fd(), CDROM_LOCKDOOR, 1), 0);
    drive->Release();
    EXPECT_EQ(kind.StateValue("locked"), "no");
  }
  EXPECT_EQ(kind.StateValue("openers"), "0");
}

// Polls the emulated drive's state until `key` reads `value` (a command
// handed over to the drive's own thread runs a moment after the read).
bool StateBecomes(const drives_test::EmulatedKind& kind, const std::string& key, const std::string& value) {
  for (int i = 0; i < 100 && kind.StateValue(key) != value; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return kind.StateValue(key) == value;
}

// A read of one sector that takes 1.5 s, under way when `during` runs;
// what `during` took.
std::chrono::steady_clock::duration DuringASlowRead(drives_test::EmulatedKind& kind, drives::Drive& drive,
                                                    const std::function<void()>& during) {
  kind.Control("slow 1500");
  auto read = std::async(std::launch::async, [&] {
    try {
      drives_test::ReadSectors(drive, 10, 1);
    } catch (const DriveError&) {
      // the test decides what the read may meet
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the read is under way
  const auto started = std::chrono::steady_clock::now();
  during();
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(read.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the read was not slow";
  read.get();
  return waited;
}

TEST(CdioDriveOnEmulated, TheWindowNeverWaitsForASlowRead) {
  drives_test::EmulatedKind kind;
  auto drive = kind.Make(&kDisc);
  drive->Claim();
  ASSERT_TRUE(drive->MediaPresent());
  const units::Sectors leadout = drive->ReadToc().leadout;
  const auto waited = DuringASlowRead(kind, *drive, [&] {
    EXPECT_TRUE(drive->MediaPresent());
    EXPECT_TRUE(drive->CanEject());
    EXPECT_EQ(drive->ReadToc().leadout, leadout) << "the table read before";
    drive->Eject();
    EXPECT_FALSE(drive->MediaPresent()) << "the disc counts as gone once Eject returns";
    EXPECT_THROW(drive->ReadToc(), DriveError);
    EXPECT_EQ(kind.StateValue("tray"), "closed") << "the eject cut into the read";
  });
  EXPECT_LT(waited, std::chrono::milliseconds(100));
  EXPECT_TRUE(StateBecomes(kind, "tray", "open")) << "the eject never followed the read";
  EXPECT_EQ(kind.StateValue("ejects"), "1");
  drive->Release();
  // The eject was handed over to the drive's own thread; the node is let go
  // once that thread is done with it, a moment after.
  EXPECT_TRUE(StateBecomes(kind, "openers", "0"));
}

TEST(CdioDriveOnEmulated, ReleasedDuringASlowReadLetsGoWhenTheReadEnds) {
  drives_test::EmulatedKind kind;
  auto drive = kind.Make(&kDisc);
  drive->Claim();
  const auto waited = DuringASlowRead(kind, *drive, [&] { drive->Release(); });
  EXPECT_LT(waited, std::chrono::milliseconds(100));
  EXPECT_TRUE(StateBecomes(kind, "openers", "0"));
  EXPECT_EQ(kind.StateValue("locked"), "no");
}

}  // namespace
