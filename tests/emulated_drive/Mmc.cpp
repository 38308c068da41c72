/*
 * Plays the part of the drive itself: RunScsi decodes a SCSI command block, and the helpers above
 * it build the answer as the bytes a CD-ROM drive would send. Most commands first take a Snapshot
 * of the shared DriveState with its disc, and check it with NotReady where a disc is needed;
 * commands that move the tray or change the lock or sector size go through WithState instead.
 * Sector data comes from ReadRawSectors, which Read10 and ReadCd cut to the layout asked for.
 * Outcomes pass through Remember, so that a later REQUEST SENSE can tell why a command failed.
 */
#include "Mmc.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "CdTextPacks.h"

namespace emulated {
namespace {

// Sense keys and codes used here.
constexpr Sense kNoDiscTrayClosed{0x02, 0x3a, 0x01};
// Differs from the closed-tray code only in the last byte. Both carry key 0x02, which the audio
// ioctl looks for when it chooses ENOMEDIUM over EIO.
constexpr Sense kNoDiscTrayOpen{0x02, 0x3a, 0x02};
constexpr Sense kInvalidOpcode{0x05, 0x20, 0x00};
constexpr Sense kOutOfRange{0x05, 0x21, 0x00};
constexpr Sense kInvalidField{0x05, 0x24, 0x00};
constexpr Sense kParameterListLength{0x05, 0x1a, 0x00};
constexpr Sense kInvalidParameter{0x05, 0x26, 0x00};
constexpr Sense kRemovalPrevented{0x05, 0x53, 0x02};
constexpr Sense kIllegalMode{0x05, 0x64, 0x00};
constexpr Sense kUnrecoveredRead{0x03, 0x11, 0x00};

// Sets no byte count. A read that delivered something before failing has to fill in `transferred`
// itself, as ReadRawSectors does.
ScsiResult Fail(Sense sense) {
  ScsiResult result;
  result.good = false;
  result.sense = sense;
  return result;
}

// The bytes are widened to unsigned before shifting, since a first byte of 0x80 or more shifted by
// 24 would not fit a signed int.
std::uint32_t Be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
// Overwrites two bytes that must already exist; the vector does not grow. Length fields are filled
// this way once the reply's final size is known.
void Put16(std::vector<std::uint8_t>& out, std::size_t at, unsigned value) {
  out[at] = static_cast<std::uint8_t>(value >> 8);
  out[at + 1] = static_cast<std::uint8_t>(value);
}
void Put32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}
// An address as a READ TOC answers it: LBA, or 0 M S F.
void PutAddress(std::uint8_t* out, int lba, bool msf) {
  if (!msf) {
    Put32(out, static_cast<std::uint32_t>(lba));
    return;
  }
  // The 150 frames are the two seconds before sector 0, so LBA 16 becomes 166 and is written as 0,
  // 0, 2, 16.
  int a = lba + 150;
  out[0] = 0;
  out[1] = static_cast<std::uint8_t>(a / (60 * 75));
  out[2] = static_cast<std::uint8_t>(a / 75 % 60);
  out[3] = static_cast<std::uint8_t>(a % 75);
}

// The low half of a TOC entry's second byte. Callers add 0x10 for the upper half, which marks the
// entry as holding a position.
std::uint8_t Control(const DiscTrack& track) {
  return static_cast<std::uint8_t>((track.audio ? 0x00 : 0x04) | (track.preemphasis ? 0x01 : 0x00));
}

// Copies the answer into the caller's buffer, no more than either allows.
ScsiResult Answer(const std::vector<std::uint8_t>& reply, std::uint8_t* data, std::size_t data_length,
                  std::size_t allocation) {
  ScsiResult result;
  // Cutting a reply short is not an error. The length field inside it still tells the full size,
  // so a caller can fetch the first bytes and then ask again with enough room. An allocation of 0
  // succeeds and copies nothing.
  result.transferred = std::min({reply.size(), data_length, allocation});
  if (result.transferred > 0) std::memcpy(data, reply.data(), result.transferred);
  return result;
}

// A copy of the drive's state with the disc that belonged to it. `disc` is null when the tray is
// open, when there is no disc, or when loading it failed.
struct Snapshot {
  DriveState state;
  std::shared_ptr<const EmulatedDisc> disc;
};

// Copies the state inside the callback and loads the disc after it. Changes made later, such as an
// eject by another process, do not show in the copy, so a command works from one consistent view.
Snapshot Take(const Config& config) {
  Snapshot snapshot;
  WithState(config, [&](DriveState& s) { snapshot.state = s; });
  if (snapshot.state.DiscReady()) {
    try {
      snapshot.disc = LoadDisc(snapshot.state.disc);
    } catch (const std::exception&) {
      snapshot.disc = nullptr;  // a disc that went bad reads as none
    }
  }
  return snapshot;
}

// The tray is checked first because an open tray also leaves `disc` null, and the two cases need
// different sense codes.
std::optional<Sense> NotReady(const Snapshot& snapshot) {
  if (snapshot.state.tray_open) return kNoDiscTrayOpen;
  if (!snapshot.disc) return kNoDiscTrayClosed;
  return std::nullopt;
}

// Each format appends its entries to a 4-byte header whose length is filled in last. `bad_field`
// is only ever set here, so the caller starts it at false, and discards the reply when it comes
// back true.
std::vector<std::uint8_t> ReadToc(const EmulatedDisc& disc, int format, bool msf, int from, bool& bad_field) {
  std::vector<std::uint8_t> out(4);
  const auto& tracks = disc.Tracks();
  const auto& sessions = disc.Sessions();
  if (format == 0) {
    out[2] = static_cast<std::uint8_t>(tracks.front().number);
    out[3] = static_cast<std::uint8_t>(tracks.back().number);
    // 0xaa is the lead-out's own number: starting there skips the tracks and leaves the lead-out
    // entry alone. On a disc with tracks 1 to 12, starting at 5 gives eight tracks and the
    // lead-out, 76 bytes in all, while 13 is refused.
    if (from > tracks.back().number && from != 0xaa) bad_field = true;
    for (const DiscTrack& track : tracks) {
      if (track.number < from) continue;
      std::uint8_t entry[8] = {0, static_cast<std::uint8_t>(0x10 | Control(track)),
                               static_cast<std::uint8_t>(track.number), 0};
      PutAddress(entry + 4, track.start, msf);
      out.insert(out.end(), entry, entry + 8);
    }
    std::uint8_t leadout[8] = {0, 0x10, 0xaa, 0};
    PutAddress(leadout + 4, disc.Leadout(), msf);
    out.insert(out.end(), leadout, leadout + 8);
  } else if (format == 1) {
    const Session& last = sessions.back();
    out[2] = 1;
    out[3] = static_cast<std::uint8_t>(last.number);
    // TrackAt can answer null, in which case the entry goes out with control bits of 0.
    const DiscTrack* first = disc.TrackAt(last.start);
    std::uint8_t entry[8] = {0, static_cast<std::uint8_t>(0x10 | (first ? Control(*first) : 0)),
                             static_cast<std::uint8_t>(last.first_track), 0};
    PutAddress(entry + 4, last.start, msf);
    out.insert(out.end(), entry, entry + 8);
  } else if (format == 2) {
    out[2] = 1;
    out[3] = static_cast<std::uint8_t>(sessions.back().number);
    // Appends one 11-byte entry of the full TOC. Positions in this format are always minutes,
    // seconds and frames, so the `msf` argument plays no part.
    auto point = [&](const Session& session, std::uint8_t control, std::uint8_t which, std::uint8_t pmin,
                     std::uint8_t psec, std::uint8_t pframe) {
      std::uint8_t entry[11] = {static_cast<std::uint8_t>(session.number), static_cast<std::uint8_t>(0x10 | control),
                                0, which, 0, 0, 0, 0, pmin, psec, pframe};
      out.insert(out.end(), entry, entry + 11);
    };
    // Looked up once for the whole disc: a single mode 2 track makes the A0 entry of every session
    // carry 0x20.
    bool any_mode2 = std::any_of(tracks.begin(), tracks.end(), [](const DiscTrack& t) { return t.mode == 2; });
    for (const Session& session : sessions) {
      // Every session must own at least one track, since front() and back() are used below without
      // a check.
      std::vector<const DiscTrack*> own;
      for (const DiscTrack& track : tracks) {
        if (track.session == session.number) own.push_back(&track);
      }
      std::uint8_t msf_at[4];
      // Three pointers come before the tracks of a session: A0 gives its first track number, A1
      // its last, and A2 the position of its lead-out.
      point(session, Control(*own.front()), 0xa0, static_cast<std::uint8_t>(own.front()->number),
            any_mode2 ? 0x20 : 0x00, 0);
      point(session, Control(*own.back()), 0xa1, static_cast<std::uint8_t>(own.back()->number), 0, 0);
      PutAddress(msf_at, session.leadout, true);
      point(session, Control(*own.back()), 0xa2, msf_at[1], msf_at[2], msf_at[3]);
      for (const DiscTrack* track : own) {
        PutAddress(msf_at, track->start, true);
        point(session, Control(*track), static_cast<std::uint8_t>(track->number), msf_at[1], msf_at[2], msf_at[3]);
      }
    }
  } else if (format == 5) {
    // CD-Text from the sheet's TITLE and PERFORMER lines; none is a header
    // alone, as a drive answers for a disc without it.
    std::vector<CdTextEntry> entries{{disc.Title(), disc.Performer()}};
    // Entry 0 is the disc's own title and performer and the tracks follow in order. An entry has
    // no number of its own, so its place in the list is what ties it to a track.
    for (const DiscTrack& track : tracks) entries.push_back({track.title, track.performer});
    const std::vector<std::uint8_t> packs = CdTextPacks(entries, tracks.front().number);
    out.insert(out.end(), packs.begin(), packs.end());
  } else {
    bad_field = true;
  }
  // The length field does not count its own two bytes, so a header alone says 2.
  Put16(out, 0, static_cast<unsigned>(out.size() - 2));
  return out;
}

// Mode page 2Ah, the drive's capabilities: reads CD-DA accurately, has a
// tray it can open and close, and a door lock.
std::vector<std::uint8_t> CapabilitiesPage(const DriveState& s) {
  // 28 bytes are the two leading bytes plus the 26 that the length byte announces. The lock bit
  // follows `s.locked`, so byte 6 reads 0x29 when unlocked and 0x2b when locked.
  std::vector<std::uint8_t> page(28, 0);
  page[0] = 0x2a;
  page[1] = 26;
  page[2] = 0x00;  // reads CD-R/RW? no: a CD-ROM drive
  page[4] = 0x01;  // plays audio
  page[5] = 0x03;  // CD-DA commands supported, stream accurate
  page[6] = static_cast<std::uint8_t>(0x01 | (s.locked ? 0x02 : 0) | 0x08 | 0x20);  // lock, state, eject, tray
  page[7] = 0x03;                                                                     // separate volume, mute
  Put16(page, 8, 7056);   // maximum speed, kB/s (40x)
  Put16(page, 10, 256);   // volume levels
  Put16(page, 12, 128);   // buffer, kB
  Put16(page, 14, 7056);  // current speed
  return page;
}

// The pages MODE SENSE answers and MODE SELECT takes back, in their
// current values.
std::vector<std::uint8_t> ReadErrorRecoveryPage() { return {0x01, 0x0a, 0x00, 5, 0, 0, 0, 0, 5, 0, 0, 0}; }
// Both outputs stand at 0xff, the same levels CDROMVOLREAD answers. The second byte, 14, is also
// the length ModeSelect demands when this page is sent back.
std::vector<std::uint8_t> AudioControlPage() {
  return {0x0e, 0x0e, 0x04, 0, 0, 0, 0, 0, 1, 0xff, 2, 0xff, 0, 0, 0, 0};
}

// The block descriptor: density code 0 (the default for the medium), no
// block count (the whole medium), and the current sector size.
std::vector<std::uint8_t> BlockDescriptor(const DriveState& s) {
  // The size takes three bytes, highest first: 2352 is 0x000930 and goes out as 0x00, 0x09, 0x30.
  return {0, 0, 0, 0, 0, static_cast<std::uint8_t>(s.block_length >> 16), static_cast<std::uint8_t>(s.block_length >> 8),
          static_cast<std::uint8_t>(s.block_length)};
}

// `without_descriptor` is the DBD bit: a drive sends its block descriptor
// unless asked not to.
std::vector<std::uint8_t> ModeSense(const DriveState& s, int page_code, bool ten, bool without_descriptor,
                                    bool& bad_field) {
  // Page code 0x3f collects the three pages in ascending order. A code that matches none leaves
  // the list empty, which is how an unknown page is recognised.
  std::vector<std::uint8_t> pages;
  auto add = [&](const std::vector<std::uint8_t>& page) { pages.insert(pages.end(), page.begin(), page.end()); };
  if (page_code == 0x01 || page_code == 0x3f) add(ReadErrorRecoveryPage());
  if (page_code == 0x0e || page_code == 0x3f) add(AudioControlPage());
  if (page_code == 0x2a || page_code == 0x3f) add(CapabilitiesPage(s));
  if (pages.empty()) bad_field = true;
  std::vector<std::uint8_t> descriptor = without_descriptor ? std::vector<std::uint8_t>{} : BlockDescriptor(s);
  std::size_t header = ten ? 8 : 4;
  std::vector<std::uint8_t> out(header, 0);
  // The descriptor length sits in the header's last byte in both forms; in the longer one it is
  // the low half of a two-byte field whose high half stays 0.
  out[header - 1] = static_cast<std::uint8_t>(descriptor.size());
  out.insert(out.end(), descriptor.begin(), descriptor.end());
  out.insert(out.end(), pages.begin(), pages.end());
  if (ten) {
    Put16(out, 0, static_cast<unsigned>(out.size() - 2));
  } else {
    // Each form leaves out its own length field, one byte here and two above. The capabilities
    // page with a descriptor makes 4 + 8 + 28 = 40 bytes and says 39; the longer header makes 44
    // and says 42.
    out[0] = static_cast<std::uint8_t>(out.size() - 1);
  }
  return out;
}

// The sector sizes READ(10) can be set to: 2048 bytes of user data, or the
// whole 2352-byte sector, which is how audio is read through READ(10).
bool BlockLengthAccepted(int length) { return length == 2048 || length == 2352; }
// Density codes taken with them: the medium's default, and CD-DA.
bool DensityAccepted(int density) { return density == 0x00 || density == 0x82; }

// MODE SELECT(6) and (10): a header, at most one block descriptor and the
// changeable pages. A sector size or density this drive cannot read,
// a page it does not have or of the wrong length, refuse the whole list
// with INVALID FIELD IN PARAMETER LIST; a list shorter than its header,
// with PARAMETER LIST LENGTH ERROR. Nothing is changed unless all of it
// is taken.
ScsiResult ModeSelect(const Config& config, bool ten, const std::uint8_t* cdb, const std::uint8_t* data,
                      std::size_t data_length) {
  // An empty list is accepted before anything else is looked at and changes nothing. A list longer
  // than the data supplied is refused next, which keeps the later reads of `data` inside the
  // buffer.
  std::size_t length = ten ? static_cast<std::size_t>(cdb[7] << 8 | cdb[8]) : cdb[4];
  if (length == 0) return ScsiResult{};
  if (length > data_length) return Fail(kParameterListLength);
  if (!(cdb[1] & 0x10)) return Fail(kInvalidField);  // only the page format (PF) lists of MMC
  std::size_t header = ten ? 8 : 4;
  if (length < header) return Fail(kParameterListLength);
  std::size_t descriptors = ten ? static_cast<std::size_t>(data[6] << 8 | data[7]) : data[3];
  if (descriptors != 0 && descriptors != 8) return Fail(kInvalidParameter);
  if (header + descriptors > length) return Fail(kParameterListLength);
  // Stays unset when the list has no descriptor, so sending pages alone keeps the current sector
  // size.
  std::optional<int> block_length;
  if (descriptors == 8) {
    const std::uint8_t* d = data + header;
    int wanted = d[5] << 16 | d[6] << 8 | d[7];
    // The density is checked but not stored: BlockDescriptor goes on answering 0 even after CD-DA
    // was accepted.
    if (!DensityAccepted(d[0]) || !BlockLengthAccepted(wanted)) return Fail(kInvalidParameter);
    block_length = wanted;
  }
  // Walks the pages by their own length bytes. With the longer header, a descriptor and the audio
  // page, the walk goes from 16 to 32 and ends there. The first check makes sure both the code and
  // the length byte are present.
  for (std::size_t at = header + descriptors; at < length;) {
    if (at + 2 > length) return Fail(kParameterListLength);
    std::uint8_t code = data[at] & 0x3f;
    std::size_t page_length = data[at + 1];
    std::vector<std::uint8_t> ours = code == 0x01   ? ReadErrorRecoveryPage()
                                     : code == 0x0e ? AudioControlPage()
                                                    : std::vector<std::uint8_t>{};
    // The empty test must come first, because `ours[1]` does not exist for a page that is not
    // taken. The capabilities page falls here too: it can be read but not sent back.
    if (ours.empty() || ours[1] != page_length) return Fail(kInvalidParameter);
    if (at + 2 + page_length > length) return Fail(kParameterListLength);
    at += 2 + page_length;  // taken; these pages' values do not change what this drive reads
  }
  // The only change of state, left until the whole list has passed, so that a bad page at the end
  // cannot leave a new sector size behind.
  if (block_length) WithState(config, [&](DriveState& s) { s.block_length = *block_length; });
  return ScsiResult{};
}

// `start` is the lowest feature code to list. With `rt` 1 only the current features are kept, with
// 2 only the one equal to `start`; other values apply `start` alone.
std::vector<std::uint8_t> GetConfiguration(bool disc, int rt, int start) {
  struct Feature {
    unsigned code;
    std::vector<std::uint8_t> body;
  };
  std::vector<Feature> features = {
      {0x0000, {0x00, 0x08, static_cast<std::uint8_t>(disc ? 1 : 0), 0}},  // profile list: CD-ROM
      {0x0001, {0, 0, 0, 2, 1, 0, 0, 0}},                                     // core: ATAPI
      {0x0002, {1, 0, 0, 0}},                                                 // morphing
      {0x0003, {0x29, 0, 0, 0}},                                              // removable: tray, eject, lock
      {0x001e, {0x00, 0, 0, 0}},                                              // CD read
      {0x0103, {0x00, 0x01, 0, 0}},                                           // CD external audio play
  };
  std::vector<std::uint8_t> out(8, 0);
  Put16(out, 6, disc ? 0x0008 : 0x0000);
  for (const Feature& feature : features) {
    if (static_cast<int>(feature.code) < start) continue;
    if (rt == 2 && static_cast<int>(feature.code) != start) continue;
    // The two features that need a disc in the drive, CD read and external audio play, are current
    // only with one loaded. The rest always are.
    bool current = feature.code != 0x001e && feature.code != 0x0103 ? true : disc;
    if (rt == 1 && !current) continue;
    std::uint8_t head[4] = {static_cast<std::uint8_t>(feature.code >> 8), static_cast<std::uint8_t>(feature.code),
                            static_cast<std::uint8_t>(0x03 | (current ? 1 : 0)),
                            static_cast<std::uint8_t>(feature.body.size())};
    // Bit 0 is the current flag, and the mask clears just that bit: CD read carries 0x0b with a
    // disc and 0x0a without.
    head[2] = static_cast<std::uint8_t>((feature.code == 0 ? 0x03 : 0x0b) & (current ? 0xff : 0xfe));
    out.insert(out.end(), head, head + 4);
    out.insert(out.end(), feature.body.begin(), feature.body.end());
  }
  // The length leaves out its own four bytes. All six features make 60 bytes with the header and
  // say 56.
  Put32(out.data(), static_cast<std::uint32_t>(out.size() - 4));
  return out;
}

std::vector<std::uint8_t> Inquiry() {
  // Filled with spaces because the text fields have fixed widths and no terminator; the copies
  // below take exactly 8, 16 and 4 characters. Byte 4 holds 31, the bytes that follow it.
  std::vector<std::uint8_t> out(36, ' ');
  out[0] = 0x05;  // CD/DVD device
  out[1] = 0x80;  // removable
  out[2] = 0x05;
  out[3] = 0x02;
  out[4] = 31;
  out[5] = out[6] = out[7] = 0;
  std::memcpy(&out[8], "QUORVANE", 8);
  std::memcpy(&out[16], "EMULATED CD-ROM ", 16);
  std::memcpy(&out[32], "1.0 ", 4);
  return out;
}

std::mutex last_sense_mutex;
// One value for the whole process, shared by every Config and every open node, hence the mutex.
Sense last_sense;

// A command that succeeds wipes the earlier sense. REQUEST SENSE is the one command that does not
// pass through here, so it can be repeated with the same answer.
ScsiResult Remember(ScsiResult result) {
  std::lock_guard guard(last_sense_mutex);
  last_sense = result.good ? Sense{} : result.sense;
  return result;
}

// Builds each output sector from up to three parts: main data, C2 error bytes and subchannel
// bytes. `expected` limits the kind of track, `flags` choose the first two parts and `subchannel`
// the third.
ScsiResult ReadCd(const Config& config, const std::uint8_t* cdb, std::uint8_t* data, std::size_t data_length) {
  int expected = (cdb[1] >> 2) & 7;
  int lba = static_cast<int>(Be32(cdb + 2));
  int count = cdb[6] << 16 | cdb[7] << 8 | cdb[8];
  int flags = cdb[9];
  int subchannel = cdb[10] & 7;
  if (expected > 5 || subchannel == 3 || subchannel > 4) return Fail(kInvalidField);
  // Only user data asked for alone gives 2048 bytes, and not for audio, which has no header to
  // strip; any other choice of main data gives the whole sector. Flags of 0xfa with subchannel 2
  // make 2352 + 294 + 16 = 2662 bytes per sector.
  std::size_t main_bytes = (flags & 0xf8) == 0 ? 0 : (flags & 0xf8) == 0x10 && expected != 1 ? 2048 : 2352;
  std::size_t c2_bytes = ((flags >> 1) & 3) == 1 ? 294 : ((flags >> 1) & 3) == 2 ? 296 : 0;
  std::size_t sub_bytes = subchannel == 2 ? 16 : subchannel == 0 ? 0 : 96;
  std::size_t per_sector = main_bytes + c2_bytes + sub_bytes;
  // Answered before the drive is consulted, so a count of 0 succeeds even without a disc.
  if (count == 0) return ScsiResult{};
  // Checked before reading, since the loop below relies on the full output fitting into `data`.
  if (per_sector * static_cast<std::size_t>(count) > data_length) return Fail(kInvalidField);
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(count) * kRawSectorBytes);
  // Types 2 to 5 all just ask for a data track; the different data modes are not told apart.
  SectorKind want = expected == 1 ? SectorKind::Audio : expected == 0 ? SectorKind::Any : SectorKind::Data;
  ScsiResult result = ReadRawSectors(config, lba, count, want, raw.data());
  // After an unreadable sector the ones before it are still delivered. If the fourth of ten fails,
  // 3 * 2352 raw bytes make `whole` 3, and the count is restated below in output bytes: 6144 at
  // 2048 per sector.
  std::size_t whole = result.good ? static_cast<std::size_t>(count) : result.transferred / kRawSectorBytes;
  for (std::size_t s = 0; s < whole; ++s) {
    std::uint8_t* out = data + s * per_sector;
    const std::uint8_t* in = raw.data() + s * kRawSectorBytes;
    if (main_bytes == 2352) std::memcpy(out, in, 2352);
    // Skips the 12 sync and 4 header bytes that open a raw data sector.
    if (main_bytes == 2048) std::memcpy(out, in + 16, 2048);
    // C2 and subchannel bytes are not emulated and go out as zeros, which for C2 means no errors.
    std::memset(out + main_bytes, 0, c2_bytes + sub_bytes);
  }
  result.transferred = whole * per_sector;
  return result;
}

// READ(10) reads sectors of the size MODE SELECT set: 2048 bytes of a data
// sector's user data, or whole 2352-byte sectors of any kind.
ScsiResult Read10(const Config& config, const std::uint8_t* cdb, std::uint8_t* data, std::size_t data_length) {
  int lba = static_cast<int>(Be32(cdb + 2));
  int count = cdb[7] << 8 | cdb[8];
  int block_length = 2048;
  WithState(config, [&](DriveState& s) { block_length = s.block_length; });
  bool whole_sectors = block_length == kRawSectorBytes;
  std::size_t size = whole_sectors ? kRawSectorBytes : 2048;
  if (static_cast<std::size_t>(count) * size > data_length) return Fail(kInvalidField);
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(count) * kRawSectorBytes);
  ScsiResult result =
      ReadRawSectors(config, lba, count, whole_sectors ? SectorKind::Any : SectorKind::Data, raw.data());
  std::size_t whole = result.good ? static_cast<std::size_t>(count) : result.transferred / kRawSectorBytes;
  for (std::size_t s = 0; s < whole; ++s) {
    // Raw sectors lie 2352 bytes apart whatever size goes out: in the 2048-byte form, sector 2 is
    // copied from offset 4704 + 16 to offset 4096.
    std::memcpy(data + s * size, raw.data() + s * kRawSectorBytes + (whole_sectors ? 0 : 16), size);
  }
  result.transferred = whole * size;
  return result;
}

}  // namespace

// Writes fixed-format sense, and `out` must have room for all 18 bytes. An unreadable sector 1234
// gives 0xf0 in byte 0 and 0x00, 0x00, 0x04, 0xd2 in bytes 3 to 6. Byte 7 counts the 10 bytes
// after it.
void ScsiResult::SenseBytes(std::uint8_t* out) const {
  std::memset(out, 0, 18);
  out[0] = static_cast<std::uint8_t>(sense.information_valid ? 0xf0 : 0x70);
  out[2] = sense.key;
  Put32(out + 3, sense.information);
  out[7] = 10;
  out[12] = sense.asc;
  out[13] = sense.ascq;
}

// Each distinct line is written once per folder and process. It is marked as seen before the file
// is opened, so a failed open is not tried again.
void NoteCommand(const Config& config, const std::string& what) {
  static std::mutex mutex;
  static auto* seen = new std::set<std::string>;  // kept for exit handlers that still send commands
  std::lock_guard guard(mutex);
  if (!seen->insert(config.folder + "\n" + what).second) return;
  // Append mode puts each line at the current end of the file, so processes sharing the folder do
  // not overwrite one another.
  int fd = ::open((config.folder + "/commands").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::string line = what + "\n";
  if (::write(fd, line.data(), line.size()) < 0) {
    // A lost line in a diagnostic list is not worth failing a command for.
  }
  ::close(fd);
}

// `out` needs room for `count` raw sectors. The snapshot is taken once, so an eject during a long
// read does not interrupt it. The kind is checked for each sector, so a run that crosses from a
// data track into audio fails at the border unless any kind is wanted.
ScsiResult ReadRawSectors(const Config& config, int lba, int count, SectorKind want, std::uint8_t* out) {
  Snapshot snapshot = Take(config);
  if (auto sense = NotReady(snapshot)) return Fail(*sense);
  ScsiResult result;
  for (int i = 0; i < count; ++i) {
    int sector = lba + i;
    // The delay comes before the checks, so a sector that fails costs as much time as one that
    // reads.
    if (snapshot.state.slow_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(snapshot.state.slow_ms));
    const DiscTrack* track = snapshot.disc->TrackAt(sector);
    if (track == nullptr) return Fail(kOutOfRange);
    if ((want == SectorKind::Audio && !track->audio) || (want == SectorKind::Data && track->audio)) {
      return Fail(kIllegalMode);
    }
    if (snapshot.state.Unreadable(sector)) {
      // Tells the caller both where the read stopped and how much came before. Reading 10 sectors
      // from 100 with 103 unreadable reports sector 103 and three sectors' worth of bytes.
      ScsiResult bad = Fail(kUnrecoveredRead);
      bad.sense.information = static_cast<std::uint32_t>(sector);
      bad.sense.information_valid = true;
      bad.transferred = result.transferred;
      return bad;
    }
    snapshot.disc->ReadRaw(sector, out + static_cast<std::size_t>(i) * kRawSectorBytes);
    result.transferred += kRawSectorBytes;
  }
  return result;
}

ScsiResult RunScsi(const Config& config, const std::uint8_t* cdb, std::size_t cdb_length, std::uint8_t* data,
                   std::size_t data_length) {
  // The shortest command block has 6 bytes, so bytes 0 to 5 can be read below without a further
  // check. Shorter ones are refused before anything is noted.
  if (cdb_length < 6) return Remember(Fail(kInvalidOpcode));
  std::uint8_t opcode = cdb[0];
  char name[32];
  std::snprintf(name, sizeof name, "mmc 0x%02X", opcode);
  NoteCommand(config, name);
  // Where the longer commands keep their allocation length. A block too short to hold it yields 0,
  // and Answer then copies nothing.
  std::size_t alloc16 = cdb_length >= 9 ? static_cast<std::size_t>(cdb[7] << 8 | cdb[8]) : 0;

  switch (opcode) {
    case 0x00: {  // TEST UNIT READY
      Snapshot snapshot = Take(config);
      if (auto sense = NotReady(snapshot)) return Remember(Fail(*sense));
      return Remember(ScsiResult{});
    }
    case 0x03: {  // REQUEST SENSE
      ScsiResult last;
      {
        std::lock_guard guard(last_sense_mutex);
        last.sense = last_sense;
      }
      std::vector<std::uint8_t> reply(18);
      last.SenseBytes(reply.data());
      return Answer(reply, data, data_length, cdb[4]);
    }
    case 0x12:  // INQUIRY
      // The low bit asks for a vital product data page, and this drive has none. Plain INQUIRY
      // data needs no disc, so the drive's state is not consulted.
      if (cdb[1] & 1) return Remember(Fail(kInvalidField));
      return Remember(Answer(Inquiry(), data, data_length, static_cast<std::size_t>(cdb[3] << 8 | cdb[4])));
    case 0x1b: {  // START STOP UNIT
      bool load_eject = cdb[4] & 2, start = cdb[4] & 1;
      // Without the load/eject bit this would only start or stop the motor, so it succeeds and
      // changes nothing.
      if (!load_eject) return Remember(ScsiResult{});
      bool refused = false;
      WithState(config, [&](DriveState& s) {
        if (start) {
          s.CloseTray();
        } else if (s.locked) {
          // A lock holds the tray against ejecting but not against closing. Unlike CDROMEJECT,
          // this command does not release the lock itself.
          refused = true;
        } else if (!s.tray_open) {
          s.OpenTray();
          s.ejects++;
        }
      });
      return Remember(refused ? Fail(kRemovalPrevented) : ScsiResult{});
    }
    case 0x1e:  // PREVENT ALLOW MEDIUM REMOVAL
      WithState(config, [&](DriveState& s) { s.locked = cdb[4] & 1; });
      return Remember(ScsiResult{});
    case 0x25: {  // READ CAPACITY
      Snapshot snapshot = Take(config);
      if (auto sense = NotReady(snapshot)) return Remember(Fail(*sense));
      std::uint8_t reply[8];
      // The answer is the last address, not a count: a lead-out at 1000 gives 999. The block
      // length beside it follows what MODE SELECT set.
      Put32(reply, static_cast<std::uint32_t>(snapshot.disc->Leadout() - 1));
      Put32(reply + 4, static_cast<std::uint32_t>(snapshot.state.block_length));
      return Remember(Answer({reply, reply + 8}, data, data_length, 8));
    }
    case 0x28:  // READ(10)
      if (cdb_length < 10) return Remember(Fail(kInvalidField));
      return Remember(Read10(config, cdb, data, data_length));
    case 0x42: {  // READ SUB-CHANNEL
      Snapshot snapshot = Take(config);
      if (auto sense = NotReady(snapshot)) return Remember(Fail(*sense));
      int format = cdb[3];
      if (format < 1 || format > 3) return Remember(Fail(kInvalidField));
      // Formats 2 and 3, the catalogue number and the track code, keep their zero bytes, which
      // leaves the valid bit unset: none is reported.
      std::vector<std::uint8_t> reply(format == 1 ? 16 : 24, 0);
      reply[1] = 0x15;  // no current audio status
      Put16(reply, 2, static_cast<unsigned>(reply.size() - 4));
      reply[4] = static_cast<std::uint8_t>(format);
      if (format == 1) {
        const DiscTrack& first = snapshot.disc->Tracks().front();
        reply[5] = static_cast<std::uint8_t>(0x10 | Control(first));
        reply[6] = static_cast<std::uint8_t>(first.number);
        reply[7] = 1;
      }
      return Remember(Answer(reply, data, data_length, alloc16));
    }
    case 0x43: {  // READ TOC/PMA/ATIP
      Snapshot snapshot = Take(config);
      if (auto sense = NotReady(snapshot)) return Remember(Fail(*sense));
      int format = cdb[2] & 0x0f;
      // Used only when byte 2 names no format. The top two bits of byte 9 hold it, so 0x40 means 1
      // and 0x80 means 2.
      if (format == 0 && cdb_length >= 10) format = cdb[9] >> 6;  // the older place for it
      bool bad_field = false;
      auto reply = ReadToc(*snapshot.disc, format, cdb[1] & 2, cdb[6], bad_field);
      if (bad_field) return Remember(Fail(kInvalidField));
      return Remember(Answer(reply, data, data_length, alloc16));
    }
    case 0x46: {  // GET CONFIGURATION
      // Makes no NotReady check: an empty drive still describes itself, with the disc's features
      // marked as not current.
      Snapshot snapshot = Take(config);
      auto reply = GetConfiguration(snapshot.disc != nullptr, cdb[1] & 3, cdb[2] << 8 | cdb[3]);
      return Remember(Answer(reply, data, data_length, alloc16));
    }
    case 0x4a: {  // GET EVENT STATUS NOTIFICATION
      if (!(cdb[1] & 1)) return Remember(Fail(kInvalidField));  // only polled
      std::vector<std::uint8_t> reply(4, 0);
      reply[3] = 0x10;  // supports the media class
      if (cdb[4] & 0x10) {
        MediaEvent event = MediaEvent::None;
        bool door_open = false, present = false;
        WithState(config, [&](DriveState& s) {
          event = s.media_event;
          // Read and cleared in the same callback, so a media event is reported once, to whichever
          // caller polls first, even if its buffer is too small to hold it.
          s.media_event = MediaEvent::None;
          door_open = s.tray_open;
          present = !s.disc.empty();
        });
        reply[2] = 0x04;
        std::uint8_t descriptor[4] = {static_cast<std::uint8_t>(event),
                                      static_cast<std::uint8_t>((door_open ? 1 : 0) | (present ? 2 : 0)), 0, 0};
        reply.insert(reply.end(), descriptor, descriptor + 4);
      } else {
        reply[2] = 0x80;  // no event of a class asked for
      }
      Put16(reply, 0, static_cast<unsigned>(reply.size() - 2));
      return Remember(Answer(reply, data, data_length, alloc16));
    }
    case 0x51: {  // READ DISC INFORMATION
      Snapshot snapshot = Take(config);
      if (auto sense = NotReady(snapshot)) return Remember(Fail(*sense));
      const auto& sessions = snapshot.disc->Sessions();
      const auto& tracks = snapshot.disc->Tracks();
      std::vector<std::uint8_t> reply(34, 0);
      Put16(reply, 0, 32);
      reply[2] = 0x0e;  // finalized: last session complete, disc complete
      reply[3] = static_cast<std::uint8_t>(tracks.front().number);
      reply[4] = static_cast<std::uint8_t>(sessions.size());
      reply[5] = static_cast<std::uint8_t>(sessions.back().first_track);
      reply[6] = static_cast<std::uint8_t>(tracks.back().number);
      reply[7] = 0x20;  // unrestricted use
      reply[8] = std::any_of(tracks.begin(), tracks.end(), [](const DiscTrack& t) { return t.mode == 2; }) ? 0x20 : 0;
      // All ones stand for an address that does not exist, since nothing more can be written to a
      // finalized disc.
      std::memset(&reply[16], 0xff, 8);  // no next session, no lead-out start: finalized
      return Remember(Answer(reply, data, data_length, alloc16));
    }
    case 0xbb:  // SET CD SPEED
      return Remember(ScsiResult{});
    case 0x1a:    // MODE SENSE(6)
    case 0x5a: {  // MODE SENSE(10)
      bool ten = opcode == 0x5a;
      Snapshot snapshot = Take(config);
      bool bad_field = false;
      auto reply = ModeSense(snapshot.state, cdb[2] & 0x3f, ten, cdb[1] & 0x08, bad_field);
      if (bad_field) return Remember(Fail(kInvalidField));
      return Remember(Answer(reply, data, data_length, ten ? alloc16 : cdb[4]));
    }
    case 0x15:  // MODE SELECT(6)
    case 0x55:  // MODE SELECT(10)
      // The longer form keeps its list length in bytes 7 and 8, which a shorter block need not
      // have.
      if (opcode == 0x55 && cdb_length < 10) return Remember(Fail(kInvalidField));
      return Remember(ModeSelect(config, opcode == 0x55, cdb, data, data_length));
    case 0xbe:  // READ CD
      if (cdb_length < 12) return Remember(Fail(kInvalidField));
      return Remember(ReadCd(config, cdb, data, data_length));
    default: {
      // Adds a second line to the noted commands, so an opcode without a case is listed both
      // plainly and as unknown.
      std::snprintf(name, sizeof name, "unknown mmc 0x%02X", opcode);
      NoteCommand(config, name);
      return Remember(Fail(kInvalidOpcode));
    }
  }
}

}  // namespace emulated
