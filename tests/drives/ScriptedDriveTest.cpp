// The scripted drive other tests rely on, beyond what every drive does (see
// the conformance suite): its record of calls, its faults, a tray that
// cannot open, and its recognisable samples.

#include <gtest/gtest.h>

#include <functional>

#include "FaultOf.h"
#include "ScriptedDrive.h"

namespace {

using namespace units::literals;

using test_support::AudioDisc;
using test_support::DriveCommand;
using drives::DriveFault;
using test_support::ScriptedDrive;
using drives::Track;

using drives_test::FaultOf;

// Each start is the sum of the lengths before it: 100, 50 and 25 sectors give starts of 0, 100 and
// 150 and a lead-out of 175. Making track 3 a data track clears its audio flag and moves nothing.
TEST(AudioDisc, LaysTracksEndToEndFromSectorZero) {
  auto toc = test_support::WithDataTrack(AudioDisc({100, 50, 25}), 3);
  std::vector<Track> expected = {
      {1, 0_sectors, 100_sectors, true}, {2, 100_sectors, 50_sectors, true}, {3, 150_sectors, 25_sectors, false}};
  EXPECT_EQ(toc.tracks, expected);
  EXPECT_EQ(toc.leadout, 175_sectors);
}

TEST(ScriptedDrive, RecordsEveryCallInOrder) {
  ScriptedDrive drive(AudioDisc({300, 300}));
  // ReadAudio fills kSamplesPerSector samples for each sector asked for, so the buffer is sized
  // for all 75.
  std::vector<std::int16_t> buffer(75 * drives::kSamplesPerSector);
  drive.Claim();
  drive.MediaPresent();
  drive.ReadToc();
  drive.ReadAudio(150_sectors, 75_sectors, buffer.data());
  drive.Eject();
  drive.CloseTray();
  drive.Release();
  drive.OpenAnother()->MediaPresent();  // every handle writes to the one record
  // A read is logged as first sector and count, hence 150+75. The last entry comes from the second
  // handle, after the first was released.
  std::vector<std::string> expected = {"claim", "media present", "read toc", "read 150+75",
                                       "eject", "close tray",    "release", "media present"};
  EXPECT_EQ(drive.Calls(), expected);
  drive.ClearCalls();
  EXPECT_TRUE(drive.Calls().empty());
}

TEST(ScriptedDrive, SamplesTellTheirSector) {
  ScriptedDrive drive(AudioDisc({10}));
  drive.Claim();
  std::vector<std::int16_t> buffer(2 * drives::kSamplesPerSector);
  drive.ReadAudio(4_sectors, 2_sectors, buffer.data());
  EXPECT_EQ(buffer[0], ScriptedDrive::SampleAt(4, 0));
  // The read began at sector 4, so the eighth sample of the buffer's second sector is sample 7 of
  // disc sector 5.
  EXPECT_EQ(buffer[drives::kSamplesPerSector + 7], ScriptedDrive::SampleAt(5, 7));
  EXPECT_NE(ScriptedDrive::SampleAt(4, 0), ScriptedDrive::SampleAt(5, 0));
  EXPECT_NE(ScriptedDrive::SampleAt(4, 0), ScriptedDrive::SampleAt(4, 1));
  EXPECT_NE(ScriptedDrive::SampleAt(4, 0), ScriptedDrive::SampleAt(4, 0, 2)) << "two discs look alike";
}

// FailNext is used up by one call, while SetFault stands until ClearFault.
TEST(ScriptedDrive, FaultsOnceOrUntilCleared) {
  ScriptedDrive drive(AudioDisc({10}));
  drive.FailNext(DriveCommand::Claim, DriveFault::Hardware);
  EXPECT_EQ(FaultOf([&] { drive.Claim(); }), DriveFault::Hardware);
  // A claim that failed must not leave the drive held; the next one succeeds with no ClearFault.
  EXPECT_FALSE(drive.Claimed());
  drive.Claim();

  drive.SetFault(DriveCommand::ReadToc, DriveFault::NotReady);
  EXPECT_EQ(FaultOf([&] { drive.ReadToc(); }), DriveFault::NotReady);
  // Asked twice, because one failure would not tell a standing fault from a single one.
  EXPECT_EQ(FaultOf([&] { drive.ReadToc(); }), DriveFault::NotReady);
  drive.ClearFault(DriveCommand::ReadToc);
  EXPECT_NO_THROW(drive.ReadToc());

  // MediaPresent never throws: a failing drive is empty.
  drive.FailNext(DriveCommand::MediaPresent, DriveFault::Hardware);
  // The fault is spent here although nothing is thrown, so the next call finds the disc.
  EXPECT_FALSE(drive.MediaPresent());
  EXPECT_TRUE(drive.MediaPresent());

  std::int16_t sector[drives::kSamplesPerSector];
  drive.FailNext(DriveCommand::ReadAudio, DriveFault::ReadError);
  EXPECT_EQ(FaultOf([&] { drive.ReadAudio(0_sectors, 1_sectors, sector); }), DriveFault::ReadError);
  EXPECT_NO_THROW(drive.ReadAudio(0_sectors, 1_sectors, sector));
}

TEST(ScriptedDrive, CanBeMadeUnableToEject) {
  ScriptedDrive drive(AudioDisc({10}));
  drive.Claim();
  drive.SetCanEject(false);
  EXPECT_FALSE(drive.CanEject());
  EXPECT_EQ(FaultOf([&] { drive.Eject(); }), DriveFault::Hardware);
  // A refused eject leaves the disc in the drive.
  EXPECT_TRUE(drive.MediaPresent());
}

}  // namespace
