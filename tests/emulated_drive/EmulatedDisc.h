#pragma once
// The disc in the emulated drive: a cue sheet with one BINARY file of raw
// 2352-byte sectors (16-bit little-endian stereo for audio tracks). Tracks
// are AUDIO, MODE1/2352 or MODE2/2352 (MODE1/2048 data is also accepted).
// "REM SESSION 02" starts a second session: its tracks sit 11,400 sectors
// further on than in the file, the lead-out, lead-in and pregap a pressed
// Enhanced CD has between its sessions. PREGAP adds silence that is not in
// the file. FLAGS PRE marks a track pre-emphasised (control bit 0x1).
// Anything else the sheet says is checked: a sheet this drive cannot lay
// out throws std::runtime_error naming the line.

#include <cstdint>
#include <string>
#include <vector>

namespace emulated {

constexpr int kRawSectorBytes = 2352;
constexpr int kSessionGap = 11400;  // 6750 lead-out + 4500 lead-in + 150 pregap

struct DiscTrack {
  int number = 0;
  bool audio = true;
  int mode = 0;         // 0 audio, 1 or 2 for data
  int session = 1;
  int start = 0;        // disc address (LBA) of INDEX 01
  int sector_bytes = kRawSectorBytes;  // in the file
  std::string title, performer;        // its TITLE and PERFORMER, as written
  bool preemphasis = false;            // FLAGS PRE: control bit 0x1 in the table of contents
};

struct Session {
  int number = 1;
  int first_track = 1;
  int start = 0;    // LBA of its first track
  int leadout = 0;  // LBA just past its last track
};

class EmulatedDisc {
 public:
  explicit EmulatedDisc(const std::string& cue_path);

  const std::vector<DiscTrack>& Tracks() const { return tracks_; }
  const std::vector<Session>& Sessions() const { return sessions_; }
  int Leadout() const { return sessions_.back().leadout; }
  const std::string& CuePath() const { return cue_path_; }
  // The disc's own TITLE and PERFORMER, before its first TRACK.
  const std::string& Title() const { return title_; }
  const std::string& Performer() const { return performer_; }
  // The track holding `lba`, or nullptr in a gap between sessions or past
  // the end.
  const DiscTrack* TrackAt(int lba) const;
  // The raw 2352 bytes of sector `lba` (a gap or pregap reads as zeros).
  // Data sectors stored as 2048 bytes come back with a synthesized header.
  void ReadRaw(int lba, std::uint8_t* out) const;

 private:
  struct Stretch {  // disc sectors [disc_start, disc_start + length) from the file
    int disc_start = 0;
    int length = 0;
    long long file_byte = 0;
    int sector_bytes = kRawSectorBytes;
  };
  std::string cue_path_;
  std::string bin_path_;
  std::string title_, performer_;
  std::vector<DiscTrack> tracks_;
  std::vector<Session> sessions_;
  std::vector<Stretch> stretches_;
};

}  // namespace emulated
