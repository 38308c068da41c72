// The scripted drive other tests rely on: its record of calls, its faults,
// its exclusive claim, its tray and its recognisable samples.

#include <gtest/gtest.h>

#include <functional>

#include <thread>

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

TEST(AudioDisc, LaysTracksEndToEndFromSectorZero) {
  auto toc = test_support::WithDataTrack(AudioDisc({100, 50, 25}), 3);
  std::vector<Track> expected = {
      {1, 0_sectors, 100_sectors, true}, {2, 100_sectors, 50_sectors, true}, {3, 150_sectors, 25_sectors, false}};
  EXPECT_EQ(toc.tracks, expected);
  EXPECT_EQ(toc.leadout, 175_sectors);
}

TEST(ScriptedDrive, RecordsEveryCallInOrder) {
  ScriptedDrive drive(AudioDisc({300, 300}));
  std::vector<std::int16_t> buffer(75 * drives::kSamplesPerSector);
  drive.Claim();
  drive.MediaPresent();
  drive.ReadToc();
  drive.ReadAudio(150_sectors, 75_sectors, buffer.data());
  drive.Eject();
  drive.CloseTray();
  drive.Release();
  std::vector<std::string> expected = {"claim", "media present", "read toc", "read 150+75",
                                       "eject", "close tray",    "release"};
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
  EXPECT_EQ(buffer[drives::kSamplesPerSector + 7], ScriptedDrive::SampleAt(5, 7));
  EXPECT_NE(ScriptedDrive::SampleAt(4, 0), ScriptedDrive::SampleAt(5, 0));
  EXPECT_NE(ScriptedDrive::SampleAt(4, 0), ScriptedDrive::SampleAt(4, 1));
}

TEST(ScriptedDrive, FaultsOnceOrUntilCleared) {
  ScriptedDrive drive(AudioDisc({10}));
  drive.FailNext(DriveCommand::Claim, DriveFault::Hardware);
  EXPECT_EQ(FaultOf([&] { drive.Claim(); }), DriveFault::Hardware);
  EXPECT_FALSE(drive.Claimed());
  drive.Claim();

  drive.SetFault(DriveCommand::ReadToc, DriveFault::NotReady);
  EXPECT_EQ(FaultOf([&] { drive.ReadToc(); }), DriveFault::NotReady);
  EXPECT_EQ(FaultOf([&] { drive.ReadToc(); }), DriveFault::NotReady);
  drive.ClearFault(DriveCommand::ReadToc);
  EXPECT_NO_THROW(drive.ReadToc());

  // MediaPresent never throws: a failing drive is empty.
  drive.FailNext(DriveCommand::MediaPresent, DriveFault::Hardware);
  EXPECT_FALSE(drive.MediaPresent());
  EXPECT_TRUE(drive.MediaPresent());

  std::int16_t sector[drives::kSamplesPerSector];
  drive.FailNext(DriveCommand::ReadAudio, DriveFault::ReadError);
  EXPECT_EQ(FaultOf([&] { drive.ReadAudio(0_sectors, 1_sectors, sector); }), DriveFault::ReadError);
  EXPECT_NO_THROW(drive.ReadAudio(0_sectors, 1_sectors, sector));
}

TEST(ScriptedDrive, RefusesWhatARealDriveWould) {
  ScriptedDrive drive(test_support::WithDataTrack(AudioDisc({10, 10}), 2));
  std::int16_t sector[drives::kSamplesPerSector];
  EXPECT_EQ(FaultOf([&] { drive.ReadToc(); }), DriveFault::NotReady);  // not claimed
  drive.Claim();
  EXPECT_EQ(FaultOf([&] { drive.ReadAudio(10_sectors, 1_sectors, sector); }), DriveFault::ReadError);  // data
  EXPECT_EQ(FaultOf([&] { drive.ReadAudio(20_sectors, 1_sectors, sector); }), DriveFault::ReadError);  // past the end
  EXPECT_EQ(FaultOf([&] { drive.ReadAudio(-1_sectors, 1_sectors, sector); }), DriveFault::ReadError);
  drive.SetCanEject(false);
  EXPECT_FALSE(drive.CanEject());
  EXPECT_EQ(FaultOf([&] { drive.Eject(); }), DriveFault::Hardware);
}

TEST(ScriptedDrive, ClaimIsExclusiveAcrossHandles) {
  ScriptedDrive drive(AudioDisc({10}));
  auto other = drive.OpenAnother();
  drive.Claim();
  EXPECT_EQ(FaultOf([&] { drive.Claim(); }), DriveFault::Busy);
  EXPECT_EQ(FaultOf([&] { other->Claim(); }), DriveFault::Busy);
  other->Release();  // releasing a claim it does not hold changes nothing
  EXPECT_TRUE(drive.Claimed());
  drive.Release();
  other->Claim();
  EXPECT_TRUE(other->MediaPresent());
  EXPECT_FALSE(drive.MediaPresent());  // only the holder sees the disc
  // Both handles share the record.
  EXPECT_EQ(drive.Calls().back(), "media present");
}

TEST(ScriptedDrive, DroppingTheHolderFreesTheDrive) {
  ScriptedDrive drive(AudioDisc({10}));
  {
    auto other = drive.OpenAnother();
    other->Claim();
  }
  EXPECT_NO_THROW(drive.Claim());
}

TEST(ScriptedDrive, ServesAPlayerThreadAndAPollingThread) {
  ScriptedDrive drive(AudioDisc({1000}));
  drive.Claim();
  std::thread player([&] {
    std::vector<std::int16_t> buffer(drives::kSamplesPerSector);
    for (int sector = 0; sector < 500; ++sector) drive.ReadAudio(units::Sectors{sector}, 1_sectors, buffer.data());
  });
  for (int poll = 0; poll < 500; ++poll) drive.MediaPresent();
  player.join();
  EXPECT_EQ(drive.Calls().size(), 1001u);
}

}  // namespace
