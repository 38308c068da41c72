/*
 * Simulates a CD drive in memory. The disc, tray, claim, scripted faults and call record sit in
 * one Mechanism, which several handles can share through a shared pointer and which its mutex
 * guards. The scripting methods only change that state; the drive commands act on it when they are
 * called. Apart from Release, a command that takes action passes through Enter first, so even a
 * failing call is recorded, and then checks the claim and whatever else it needs. Reading the
 * contents or audio needs an earlier Claim on the same handle and a disc behind a closed tray.
 */
#include "ScriptedDrive.h"

#include <map>
#include <mutex>
#include <optional>

namespace test_support {

using namespace drives;

// Tracks lie back to back: lengths {100, 50} give track 1 at sector 0, track 2 at 100 and a
// lead-out of 150. An empty list gives no tracks and a lead-out of 0.
TableOfContents AudioDisc(const std::vector<int>& lengths) {
  TableOfContents toc;
  units::Sectors start{0};
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    toc.tracks.push_back(Track{static_cast<int>(i) + 1, start, units::Sectors{lengths[i]}, true});
    start += units::Sectors{lengths[i]};
  }
  toc.leadout = start;
  return toc;
}

// Works on its own copy, so the caller's table is unchanged. Starts and lengths stay as they were,
// and a number that matches no track changes nothing.
TableOfContents WithDataTrack(TableOfContents toc, int number) {
  for (Track& track : toc.tracks) {
    if (track.number == number) track.audio = false;
  }
  return toc;
}

// The drive itself, shared by every handle on it.
struct ScriptedDrive::Mechanism {
  // Guards every field below. It is not recursive, so a method that holds it must not call another
  // method that locks it.
  std::mutex mutex;
  std::optional<TableOfContents> disc;
  int disc_id = 0;  // which disc's samples it holds
  bool tray_open = false;
  bool can_eject = true;
  // Only compared by address, never dereferenced; the handle's destructor clears it.
  const ScriptedDrive* holder = nullptr;  // the handle holding the claim
  // Holds one fault per command: scripting a second before the first is met replaces it rather
  // than queueing.
  std::map<DriveCommand, DriveFault> next_faults;
  std::map<DriveCommand, DriveFault> lasting_faults;
  struct SectorFault {
    int first, end;
    DriveFault fault;
    bool once;
  };
  std::vector<SectorFault> sector_faults;
  // Emptied once it fires, so a disc inserted afterwards stays in.
  std::optional<int> remove_at;  // the sector whose read takes the disc out
  std::vector<std::string> calls;

  // Records the call, then throws the fault scripted for it, if any.
  // Called with the mutex held.
  void Enter(DriveCommand command, std::string call) {
    // Recorded before any throw, so failed calls show up too and calls.back() below names this
    // one.
    calls.push_back(std::move(call));
    if (auto next = next_faults.find(command); next != next_faults.end()) {
      // Copied out because erasing the entry invalidates the iterator. A one-time fault goes ahead
      // of a lasting one, which stays for later calls.
      DriveFault fault = next->second;
      next_faults.erase(next);
      throw DriveError(fault, "scripted fault on " + calls.back());
    }
    if (auto lasting = lasting_faults.find(command); lasting != lasting_faults.end()) {
      throw DriveError(lasting->second, "scripted fault on " + calls.back());
    }
  }

  // An open tray hides the disc without discarding it, so closing the tray makes the same disc
  // readable again.
  bool DiscReadable() const { return disc.has_value() && !tray_open; }

  // A read of [first, first + count) that reaches the sector where the
  // user takes the disc out.
  void RemoveIfReached(int first, int count) {
    // With remove_at 100, a read of 90+10 stops just short and leaves the disc in, while 90+11
    // takes it out. A read that starts beyond the sector does so as well.
    if (remove_at && first + count > *remove_at) {
      disc.reset();
      remove_at.reset();
    }
  }

  // Throws the scripted fault of a sector the read takes in, if any.
  void MeetSectorFaults(int first, int count) {
    for (auto it = sector_faults.begin(); it != sector_faults.end(); ++it) {
      // Both ranges exclude their end: a fault on [10, 20) misses a read of 5+5 but meets 5+6.
      // Where several faults match, the one scripted first is thrown.
      if (first < it->end && it->first < first + count) {
        const DriveFault fault = it->fault;
        // Erasing invalidates the iterator, which is harmless only because the throw leaves the
        // loop at once.
        if (it->once) sector_faults.erase(it);
        throw DriveError(fault, "scripted fault on " + calls.back());
      }
    }
  }
};

ScriptedDrive::ScriptedDrive() : mechanism_(std::make_shared<Mechanism>()) {}

ScriptedDrive::ScriptedDrive(TableOfContents toc, int disc_id) : ScriptedDrive() {
  mechanism_->disc = std::move(toc);
  mechanism_->disc_id = disc_id;
}

ScriptedDrive::ScriptedDrive(std::shared_ptr<Mechanism> mechanism)
    : mechanism_(std::move(mechanism)) {}

// Destroying the claiming handle frees the drive for the others, without a "release" in the
// record. Another handle's claim is left alone.
ScriptedDrive::~ScriptedDrive() {
  std::lock_guard lock(mechanism_->mutex);
  if (mechanism_->holder == this) mechanism_->holder = nullptr;
}

std::shared_ptr<ScriptedDrive> ScriptedDrive::OpenAnother() const {
  // Uses new because std::make_shared cannot reach the private constructor.
  return std::shared_ptr<ScriptedDrive>(new ScriptedDrive(mechanism_));
}

void ScriptedDrive::Insert(TableOfContents toc, int disc_id) {
  std::lock_guard lock(mechanism_->mutex);
  mechanism_->disc = std::move(toc);
  mechanism_->disc_id = disc_id;
  mechanism_->tray_open = false;
}

void ScriptedDrive::Remove() {
  std::lock_guard lock(mechanism_->mutex);
  mechanism_->disc.reset();
}

void ScriptedDrive::FailNext(DriveCommand command, DriveFault fault) {
  std::lock_guard lock(mechanism_->mutex);
  mechanism_->next_faults[command] = fault;
}

void ScriptedDrive::SetFault(DriveCommand command, DriveFault fault) {
  std::lock_guard lock(mechanism_->mutex);
  mechanism_->lasting_faults[command] = fault;
}

void ScriptedDrive::FailSectors(int first, int end, DriveFault fault) {
  std::lock_guard lock(mechanism_->mutex);
  mechanism_->sector_faults.push_back({first, end, fault, false});
}

void ScriptedDrive::FailNextReadOf(int first, int end, DriveFault fault) {
  std::lock_guard lock(mechanism_->mutex);
  mechanism_->sector_faults.push_back({first, end, fault, true});
}

void ScriptedDrive::RemoveAtSector(int sector) {
  std::lock_guard lock(mechanism_->mutex);
  mechanism_->remove_at = sector;
}

void ScriptedDrive::ClearFault(DriveCommand command) {
  std::lock_guard lock(mechanism_->mutex);
  mechanism_->lasting_faults.erase(command);
  mechanism_->next_faults.erase(command);
  // Drops sector faults of both kinds, one-time and lasting. A removal set by RemoveAtSector stays
  // in force.
  if (command == DriveCommand::ReadAudio) mechanism_->sector_faults.clear();
}

void ScriptedDrive::SetCanEject(bool can_eject) {
  std::lock_guard lock(mechanism_->mutex);
  mechanism_->can_eject = can_eject;
}

std::vector<std::string> ScriptedDrive::Calls() const {
  std::lock_guard lock(mechanism_->mutex);
  return mechanism_->calls;
}

void ScriptedDrive::ClearCalls() {
  std::lock_guard lock(mechanism_->mutex);
  mechanism_->calls.clear();
}

bool ScriptedDrive::Claimed() const {
  std::lock_guard lock(mechanism_->mutex);
  return mechanism_->holder != nullptr;
}

bool ScriptedDrive::TrayOpen() const {
  std::lock_guard lock(mechanism_->mutex);
  return mechanism_->tray_open;
}

// Unsigned arithmetic wraps instead of overflowing, and the low 16 bits become the sample. Sector
// 2, index 3 gives 2362 + 21 + 1 = 2384 on disc 0; on disc 1 the sum is 42887, which reads as
// -22649.
std::int16_t ScriptedDrive::SampleAt(int sector, int index, int disc_id) {
  // Any simple mix works as long as neighbouring sectors and samples, and
  // the same sector of two discs, differ.
  auto mixed = static_cast<std::uint32_t>(sector) * 1181u + static_cast<std::uint32_t>(index) * 7u + 1u +
               static_cast<std::uint32_t>(disc_id) * 40503u;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(mixed & 0xFFFFu));
}

void ScriptedDrive::Claim() {
  std::lock_guard lock(mechanism_->mutex);
  mechanism_->Enter(DriveCommand::Claim, "claim");
  // Also refuses a second claim by the handle that already holds it.
  if (mechanism_->holder != nullptr) {
    throw DriveError(DriveFault::Busy, "the scripted drive is in use");
  }
  mechanism_->holder = this;
  mechanism_->tray_open = false;  // opening a drive closes its tray
}

void ScriptedDrive::Release() {
  std::lock_guard lock(mechanism_->mutex);
  // Bypasses Enter, as no DriveCommand stands for it: a release cannot be scripted to fail, and is
  // recorded even from a handle without the claim.
  mechanism_->calls.push_back("release");
  if (mechanism_->holder == this) mechanism_->holder = nullptr;
}

bool ScriptedDrive::MediaPresent() {
  std::lock_guard lock(mechanism_->mutex);
  try {
    mechanism_->Enter(DriveCommand::MediaPresent, "media present");
  } catch (const DriveError&) {
    // A scripted fault becomes a plain "no", yet the call is recorded and a one-time fault is used
    // up.
    return false;
  }
  return mechanism_->holder == this && mechanism_->DiscReadable();
}

TableOfContents ScriptedDrive::ReadToc() {
  std::lock_guard lock(mechanism_->mutex);
  mechanism_->Enter(DriveCommand::ReadToc, "read toc");
  if (mechanism_->holder != this) throw DriveError(DriveFault::NotReady, "the scripted drive is not claimed");
  if (!mechanism_->DiscReadable()) throw DriveError(DriveFault::NotReady, "no disc in the scripted drive");
  return *mechanism_->disc;
}

// The buffer needs room for count times kSamplesPerSector samples. All checks come before the
// copying loop, so a read that throws has written nothing.
void ScriptedDrive::ReadAudio(units::Sectors first, units::Sectors count, std::int16_t* out) {
  using units::Sectors;
  std::lock_guard lock(mechanism_->mutex);
  mechanism_->Enter(DriveCommand::ReadAudio,
                    "read " + std::to_string(first.value()) + "+" + std::to_string(count.value()));
  // Must come before the disc check, so that the very read that reaches the sector already finds
  // the drive empty.
  mechanism_->RemoveIfReached(first.value(), count.value());
  if (mechanism_->holder != this) throw DriveError(DriveFault::NotReady, "the scripted drive is not claimed");
  if (!mechanism_->DiscReadable()) throw DriveError(DriveFault::NotReady, "no disc in the scripted drive");
  mechanism_->MeetSectorFaults(first.value(), count.value());
  const TableOfContents& toc = *mechanism_->disc;
  // With a lead-out of 150, a read of 100+50 just fits and 101+50 is refused.
  if (first < Sectors{0} || count < Sectors{0} || first > toc.leadout - count) {
    throw DriveError(DriveFault::ReadError, "sectors " + std::to_string(first.value()) + "+" +
                                                std::to_string(count.value()) + " are not on the disc");
  }
  for (const Track& track : toc.tracks) {
    // One shared sector is enough to refuse the whole read: with a data track at 100, 90+10 passes
    // and 90+11 fails.
    bool overlaps = first < track.start + track.length && track.start < first + count;
    if (!track.audio && overlaps) {
      throw DriveError(DriveFault::ReadError,
                       "track " + std::to_string(track.number) + " is a data track");
    }
  }
  for (Sectors sector = first; sector < first + count; ++sector) {
    for (int index = 0; index < kSamplesPerSector; ++index) {
      *out++ = SampleAt(sector.value(), index, mechanism_->disc_id);
    }
  }
}

bool ScriptedDrive::CanEject() const {
  std::lock_guard lock(mechanism_->mutex);
  return mechanism_->can_eject;
}

void ScriptedDrive::Eject() {
  std::lock_guard lock(mechanism_->mutex);
  mechanism_->Enter(DriveCommand::Eject, "eject");
  if (mechanism_->holder != this) throw DriveError(DriveFault::NotReady, "the scripted drive is not claimed");
  if (!mechanism_->can_eject) throw DriveError(DriveFault::Hardware, "the scripted drive cannot eject");
  // The disc and the claim both stay; only the tray state changes, so reads fail until CloseTray,
  // Claim or Insert closes it.
  mechanism_->tray_open = true;
}

void ScriptedDrive::CloseTray() {
  std::lock_guard lock(mechanism_->mutex);
  mechanism_->Enter(DriveCommand::CloseTray, "close tray");
  if (mechanism_->holder != this) throw DriveError(DriveFault::NotReady, "the scripted drive is not claimed");
  mechanism_->tray_open = false;
}

std::string ScriptedDrive::Describe() const { return "scripted drive"; }

}  // namespace test_support
