// What every drive must do, held against each kind of drive the player can
// be given: the scripted drive tests use, a disc image, and the real-drive
// code on the emulated CD drive. Tables of contents (audio, mixed mode,
// Enhanced CD), reads, errors, the disc coming and going, a drive held by
// another program, and the tray.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "DriveKinds.h"
#include "FaultOf.h"
#include "WarningLog.h"

extern "C" int quorvane_emulated_drive_loaded();

namespace {

using namespace units::literals;

using drives::DriveFault;
using drives_test::DiscSpec;

using drives_test::FaultOf;

// Titles and performers where the disc carries them (CD-Text on the
// emulated drive, which is Latin-1 there). No empty text before a full one
// of its kind: libcdio's decoder passes over an empty CD-Text string, and
// the texts after it would land on the track before theirs. Some tracks
// are recorded with pre-emphasis.
const DiscSpec kAudioDisc{{100, 50, 75},
                          DiscSpec::Data::None,
                          150,
                          1,
                          {{"Conformance", "The Kinds"}, {"First", "A Guest"}, {"Second", ""}, {"Caf\xC3\xA9", ""}},
                          {2}};
const DiscSpec kMixedDisc{{60, 40}, DiscSpec::Data::First, 120, 2, {}, {2, 3}};
const DiscSpec kEnhancedDisc{{80, 45}, DiscSpec::Data::SecondSession, 200, 3};
const DiscSpec kOtherDisc{{30, 30, 30, 30}, DiscSpec::Data::None, 150, 4};

template <typename Kind>
class DriveConformance : public testing::Test {
 protected:
  test_support::WarningLog warnings;  // an image drive tells of a missing sheet
  std::shared_ptr<drives::Drive> Claimed(const DiscSpec* disc) {
    auto drive = kind.Make(disc);
    drive->Claim();
    return drive;
  }
  bool Holds(drives::Drive& drive, const DiscSpec& disc, int first, int count) {
    auto samples = drives_test::ReadSectors(drive, first, count);
    for (int s = 0; s < count; ++s) {
      if (!kind.Holds(&samples[static_cast<std::size_t>(s) * drives::kSamplesPerSector], disc, first + s)) {
        ADD_FAILURE() << "sector " << first + s << " holds the wrong samples";
        return false;
      }
    }
    return true;
  }

  Kind kind;
};

using Kinds = testing::Types<drives_test::ScriptedKind, drives_test::ImageKind, drives_test::EmulatedKind>;
class KindNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    if (std::is_same_v<T, drives_test::ScriptedKind>) return "Scripted";
    if (std::is_same_v<T, drives_test::ImageKind>) return "Image";
    return "CdioOnEmulated";
  }
};
TYPED_TEST_SUITE(DriveConformance, Kinds, KindNames);

TEST(EmulatedDrive, IsLoaded) { EXPECT_EQ(quorvane_emulated_drive_loaded(), 1); }

TYPED_TEST(DriveConformance, AnEmptyDriveHasNoDisc) {
  auto drive = this->Claimed(nullptr);
  std::int16_t sector[drives::kSamplesPerSector];
  EXPECT_FALSE(drive->MediaPresent());
  EXPECT_EQ(FaultOf([&] { drive->ReadToc(); }), DriveFault::NotReady);
  EXPECT_EQ(FaultOf([&] { drive->ReadAudio(0_sectors, 1_sectors, sector); }), DriveFault::NotReady);
  drive->Release();
}

TYPED_TEST(DriveConformance, AnUnclaimedDriveObeysNothing) {
  auto drive = this->kind.Make(&kAudioDisc);
  std::int16_t sector[drives::kSamplesPerSector];
  EXPECT_FALSE(drive->MediaPresent());
  for (auto command : std::vector<std::function<void()>>{[&] { drive->ReadToc(); },
                                                         [&] { drive->ReadAudio(0_sectors, 1_sectors, sector); },
                                                         [&] { drive->Eject(); }, [&] { drive->CloseTray(); }}) {
    EXPECT_EQ(FaultOf(command), DriveFault::NotReady);
  }
  drive->Release();  // harmless when not claimed
  EXPECT_FALSE(drive->Describe().empty());
}

TYPED_TEST(DriveConformance, ReportsTheTableOfContents) {
  for (const DiscSpec* disc : {&kAudioDisc, &kMixedDisc, &kEnhancedDisc}) {
    auto drive = this->Claimed(disc);
    ASSERT_TRUE(drive->MediaPresent());
    EXPECT_EQ(drive->ReadToc(), disc->Toc(this->kind.SessionGap()));
    drive->Release();
  }
}

TYPED_TEST(DriveConformance, ReadsTheSectorsAskedFor) {
  auto drive = this->Claimed(&kAudioDisc);
  EXPECT_TRUE(this->Holds(*drive, kAudioDisc, 0, 3));
  EXPECT_TRUE(this->Holds(*drive, kAudioDisc, 95, 15));  // across a track's start
  EXPECT_TRUE(this->Holds(*drive, kAudioDisc, 224, 1));  // the last
  EXPECT_TRUE(this->Holds(*drive, kAudioDisc, 10, 1));   // going back
}

TYPED_TEST(DriveConformance, RefusesToReadWhatIsNotAudioOnTheDisc) {
  struct Case {
    const DiscSpec* disc;
    int first, count;
  };
  const drives::TableOfContents enhanced = kEnhancedDisc.Toc(this->kind.SessionGap());
  for (const Case& c : {Case{&kAudioDisc, -1, 2}, Case{&kAudioDisc, 224, 2}, Case{&kAudioDisc, 1000, 1},
                        Case{&kMixedDisc, 0, 1}, Case{&kMixedDisc, 119, 2},
                        Case{&kEnhancedDisc, enhanced.tracks.back().start.value(), 1}}) {
    auto drive = this->Claimed(c.disc);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(c.count) * drives::kSamplesPerSector);
    EXPECT_EQ(FaultOf([&] { drive->ReadAudio(units::Sectors{c.first}, units::Sectors{c.count}, samples.data()); }), DriveFault::ReadError)
        << c.first << "+" << c.count;
    drive->Release();
  }
  // Around the data, the audio reads.
  auto mixed = this->Claimed(&kMixedDisc);
  EXPECT_TRUE(this->Holds(*mixed, kMixedDisc, 120, 100));
  mixed->Release();
  auto drive = this->Claimed(&kEnhancedDisc);
  EXPECT_TRUE(this->Holds(*drive, kEnhancedDisc, 120, 5));
}

TYPED_TEST(DriveConformance, AnUnreadableSectorIsAReadError) {
  auto drive = this->Claimed(&kAudioDisc);
  EXPECT_TRUE(this->Holds(*drive, kAudioDisc, 40, 2));
  if (!this->kind.MakeUnreadable(42)) GTEST_SKIP() << "this kind of drive reads every sector it has";
  std::vector<std::int16_t> samples(3 * drives::kSamplesPerSector);
  // A drive that retries gives up soon: a bad spot costs a play seconds at
  // most, never minutes.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(FaultOf([&] { drive->ReadAudio(41_sectors, 3_sectors, samples.data()); }), DriveFault::ReadError);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_TRUE(drive->MediaPresent()) << "a bad sector is not a missing disc";
  EXPECT_TRUE(this->Holds(*drive, kAudioDisc, 30, 12)) << "the sectors before the bad one read";
  EXPECT_TRUE(this->Holds(*drive, kAudioDisc, 43, 15)) << "the sectors after the bad one read";
}

TYPED_TEST(DriveConformance, SeesTheDiscGoAndAnotherCome) {
  auto drive = this->Claimed(&kAudioDisc);
  ASSERT_TRUE(drive->MediaPresent());
  this->kind.Remove();
  EXPECT_FALSE(drive->MediaPresent());
  EXPECT_EQ(FaultOf([&] { drive->ReadToc(); }), DriveFault::NotReady);
  this->kind.Insert(kOtherDisc);
  EXPECT_TRUE(drive->MediaPresent());
  EXPECT_EQ(drive->ReadToc(), kOtherDisc.Toc(this->kind.SessionGap()));
  EXPECT_TRUE(this->Holds(*drive, kOtherDisc, 100, 2));
}

TYPED_TEST(DriveConformance, IsHeldByOneClaimAtATime) {
  auto drive = this->Claimed(&kAudioDisc);
  auto other = this->kind.Another();
  EXPECT_EQ(FaultOf([&] { drive->Claim(); }), DriveFault::Busy);
  EXPECT_EQ(FaultOf([&] { other->Claim(); }), DriveFault::Busy);
  other->Release();  // gives back nothing it does not hold
  EXPECT_TRUE(drive->MediaPresent());
  drive->Release();
  EXPECT_NO_THROW(other->Claim());
  EXPECT_TRUE(other->MediaPresent());
  EXPECT_FALSE(drive->MediaPresent()) << "only the holder sees the disc";
  other->Release();
}

TYPED_TEST(DriveConformance, DroppingTheHolderFreesTheDrive) {
  auto drive = this->kind.Make(&kAudioDisc);
  {
    auto other = this->kind.Another();
    other->Claim();
    EXPECT_EQ(FaultOf([&] { drive->Claim(); }), DriveFault::Busy);
  }
  EXPECT_NO_THROW(drive->Claim());
  EXPECT_TRUE(drive->MediaPresent());
  drive->Release();
}

TYPED_TEST(DriveConformance, EjectOpensTheTrayUntilItCloses) {
  auto drive = this->Claimed(&kAudioDisc);
  ASSERT_TRUE(drive->CanEject());
  drive->Eject();
  EXPECT_FALSE(drive->MediaPresent());
  EXPECT_EQ(FaultOf([&] { drive->ReadToc(); }), DriveFault::NotReady);
  drive->CloseTray();
  EXPECT_TRUE(drive->MediaPresent());
  EXPECT_EQ(drive->ReadToc(), kAudioDisc.Toc(this->kind.SessionGap()));
  // Claiming closes a tray left open.
  drive->Eject();
  drive->Release();
  drive->Claim();
  EXPECT_TRUE(drive->MediaPresent());
}

TYPED_TEST(DriveConformance, ServesAReaderAndAPollerAtOnce) {
  auto drive = this->Claimed(&kAudioDisc);
  std::atomic<int> wrong{0};
  std::thread reader([&] {
    for (int round = 0; round < 40; ++round) {
      int first = round * 37 % 210;
      auto samples = drives_test::ReadSectors(*drive, first, 15);
      for (int s = 0; s < 15; ++s) {
        if (!this->kind.Holds(&samples[static_cast<std::size_t>(s) * drives::kSamplesPerSector], kAudioDisc,
                              first + s)) {
          ++wrong;
        }
      }
    }
  });
  for (int poll = 0; poll < 100; ++poll) {
    if (!drive->MediaPresent()) ++wrong;
  }
  reader.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
