#pragma once
// A drive that does what a test tells it. Tests script the disc (any table of
// contents, or none), make any command fail, and read back every call the
// code under test made, in order, as text:
//   "claim", "release", "media present", "read toc", "read 150+75",
//   "eject", "close tray".
// Audio sectors hold samples computed from (sector, index in the sector), so
// a test can tell which sector's bytes ended up where (see SampleAt).
//
// Handles made with OpenAnother() share one scripted drive, as two programs
// opening the same device would: only one of them can hold a claim.
// Everything is safe to call from several threads at once.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drives/Drive.h"

namespace test_support {

using drives::Drive;
using drives::DriveFault;
using drives::TableOfContents;

// The commands a test can make fail.
enum class DriveCommand { Claim, MediaPresent, ReadToc, ReadAudio, Eject, CloseTray };

// A disc of audio tracks with these lengths in sectors, numbered from 1, the
// first starting at sector 0.
TableOfContents AudioDisc(const std::vector<int>& lengths);
// The same disc with track `number` turned into a data track.
TableOfContents WithDataTrack(TableOfContents toc, int number);

class ScriptedDrive : public Drive {
 public:
  ScriptedDrive();                               // an empty drive, tray closed
  // A drive holding this disc; `disc_id` tells its samples from another
  // disc's (see SampleAt).
  explicit ScriptedDrive(TableOfContents toc, int disc_id = 0);
  ~ScriptedDrive() override;
  ScriptedDrive(const ScriptedDrive&) = delete;
  ScriptedDrive& operator=(const ScriptedDrive&) = delete;

  // A second handle on the same drive, sharing its disc, faults and record.
  std::shared_ptr<ScriptedDrive> OpenAnother() const;

  // --- the script ---
  // Puts a disc in and closes the tray, as a user pushing a disc in would.
  void Insert(TableOfContents toc, int disc_id = 0);
  // Takes the disc out; the tray stays as it is.
  void Remove();
  // The next call of `command` fails with `fault` (MediaPresent answers false).
  void FailNext(DriveCommand command, DriveFault fault);
  // Every call of `command` fails with `fault` until ClearFault.
  void SetFault(DriveCommand command, DriveFault fault);
  // Audio reads that take in any of the sectors [first, end) fail with
  // `fault`: every one until ClearFault(ReadAudio), or the next one only.
  // A play's reader reads ahead of what is heard, so tests place a fault
  // on the disc rather than in time.
  void FailSectors(int first, int end, DriveFault fault);
  void FailNextReadOf(int first, int end, DriveFault fault);
  // The disc is taken out as a read first asks for `sector`: that read and
  // every later call find the drive empty.
  void RemoveAtSector(int sector);
  void ClearFault(DriveCommand command);
  void SetCanEject(bool can_eject);

  // --- what happened ---
  std::vector<std::string> Calls() const;
  void ClearCalls();
  bool Claimed() const;   // by any handle
  bool TrayOpen() const;

  // The sample at `index` (0 .. kSamplesPerSector-1, left/right interleaved)
  // of audio sector `sector` of the disc `disc_id`.
  static std::int16_t SampleAt(int sector, int index, int disc_id = 0);

  // --- Drive ---
  void Claim() override;
  void Release() override;
  bool MediaPresent() override;
  TableOfContents ReadToc() override;
  void ReadAudio(units::Sectors first, units::Sectors count, std::int16_t* out) override;
  bool CanEject() const override;
  void Eject() override;
  void CloseTray() override;
  std::string Describe() const override;

 private:
  struct Mechanism;
  explicit ScriptedDrive(std::shared_ptr<Mechanism> mechanism);

  std::shared_ptr<Mechanism> mechanism_;
};

}  // namespace test_support
