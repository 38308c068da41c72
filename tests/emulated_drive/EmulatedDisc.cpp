/*
 * Turns a cue sheet and its one binary file into a disc layout, then answers which track holds an
 * address and what bytes a sector has. The constructor parses the sheet, works out where each
 * track begins in the file, checks the file's size against that, and lastly assigns disc
 * addresses. File frames and disc addresses drift apart as pregaps and session gaps add sectors
 * the file lacks. The stretches record that mapping for ReadRaw, while TrackAt uses only the track
 * and session lists. The file itself is opened anew for each sector read from it.
 */
#include "EmulatedDisc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace emulated {
namespace {

// Returns the exception instead of throwing it, so the throw stays visible at each call. The text
// reads like "disc.cue:12: bad index number".
std::runtime_error Bad(const std::string& cue, int line, const std::string& why) {
  return std::runtime_error(cue + ":" + std::to_string(line) + ": " + why);
}

// "mm:ss:ff" as frames; -1 when malformed.
int ParseTime(const std::string& text) {
  int m = 0, s = 0, f = 0;
  char tail = 0;
  // The extra %c catches trailing characters: "00:02:00x" converts four items and is refused.
  // Empty text converts none and is refused too.
  if (std::sscanf(text.c_str(), "%d:%d:%d%c", &m, &s, &f, &tail) != 3) return -1;
  if (m < 0 || m > 99 || s < 0 || s > 59 || f < 0 || f > 74) return -1;
  // 75 frames make a second, so "01:02:03" gives (60 + 2) * 75 + 3 = 4653.
  return (m * 60 + s) * 75 + f;
}

std::string Upper(std::string text) {
  // toupper is undefined for negative values other than EOF, hence the cast for bytes above 0x7f.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// One TRACK entry as the sheet gives it, before any disc address is known. An index of -1 means it
// was not given, since 0 is a valid time. The line is kept for errors found only after parsing.
struct ParsedTrack {
  int number = 0;
  int mode = 0;
  int sector_bytes = kRawSectorBytes;
  int session = 1;
  int index0 = -1;  // file frames
  int index1 = -1;
  int pregap = 0;
  int line = 0;
  std::string title, performer;
  bool preemphasis = false;
};

// The text of a TITLE or PERFORMER line: its rest, without the quotes.
std::string TextAfter(const std::string& line, const std::string& keyword) {
  std::string rest = line.substr(line.find(keyword) + keyword.size());
  rest.erase(0, rest.find_first_not_of(" \t"));
  // For blank text the erase above leaves nothing, and npos + 1 wraps to 0, so this is harmless.
  rest.erase(rest.find_last_not_of(" \t") + 1);
  if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
  return rest;
}

}  // namespace

EmulatedDisc::EmulatedDisc(const std::string& cue_path) : cue_path_(cue_path) {
  std::ifstream in(cue_path);
  if (!in) throw std::runtime_error("cannot read cue sheet " + cue_path);
  std::vector<ParsedTrack> parsed;
  std::string file_name;
  int session = 1;
  std::string text;
  for (int line_number = 1; std::getline(in, text); ++line_number) {
    if (line_number > 10000) throw Bad(cue_path, line_number, "too many lines");
    // Sheets with CRLF line ends leave a carriage return that getline does not remove.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::istringstream words(text);
    std::string keyword;
    if (!(words >> keyword)) continue;
    keyword = Upper(keyword);
    if (keyword == "REM") {
      std::string what;
      words >> what;
      if (Upper(what) == "SESSION") {
        int number = 0;
        // Numbers may repeat but not fall, so the tracks of one session stay together in the list.
        if (!(words >> number) || number < 1 || number > 2 || number < session) {
          throw Bad(cue_path, line_number, "sessions must be 01 or 02, in order");
        }
        session = number;
      }
    } else if (keyword == "FILE") {
      if (!file_name.empty()) throw Bad(cue_path, line_number, "only one FILE is supported");
      auto open = text.find('"');
      // Without an opening quote, close becomes npos as well, so one test covers either missing
      // quote.
      auto close = open == std::string::npos ? open : text.find('"', open + 1);
      if (close == std::string::npos) throw Bad(cue_path, line_number, "FILE needs a quoted name");
      file_name = text.substr(open + 1, close - open - 1);
      std::string type;
      std::istringstream rest(text.substr(close + 1));
      rest >> type;
      if (Upper(type) != "BINARY") throw Bad(cue_path, line_number, "only BINARY files are supported");
      if (file_name.empty() || file_name.find('/') != std::string::npos) {
        throw Bad(cue_path, line_number, "the file must sit beside the sheet");
      }
    } else if (keyword == "TRACK") {
      if (file_name.empty()) throw Bad(cue_path, line_number, "TRACK before FILE");
      ParsedTrack track;
      std::string type;
      if (!(words >> track.number >> type)) throw Bad(cue_path, line_number, "TRACK needs a number and a type");
      int expected = parsed.empty() ? 1 : parsed.back().number + 1;
      // The first track may have any number from 1 to 99; each later one must be one above its
      // predecessor.
      if (parsed.empty() ? (track.number < 1 || track.number > 99) : track.number != expected) {
        throw Bad(cue_path, line_number, "tracks must be numbered in order from 1 to 99");
      }
      type = Upper(type);
      if (type == "AUDIO") {
        track.mode = 0;
      } else if (type == "MODE1/2352" || type == "MODE2/2352") {
        // The character at position 4 is the mode digit, so "MODE2/2352" gives 2.
        track.mode = type[4] - '0';
      } else if (type == "MODE1/2048") {
        track.mode = 1;
        track.sector_bytes = 2048;
      } else {
        throw Bad(cue_path, line_number, "unsupported track type " + type);
      }
      track.session = session;
      track.line = line_number;
      parsed.push_back(track);
    } else if (keyword == "INDEX" || keyword == "PREGAP") {
      if (parsed.empty()) throw Bad(cue_path, line_number, keyword + " before TRACK");
      ParsedTrack& track = parsed.back();
      int index = 1;
      std::string time;
      if (keyword == "INDEX" && !(words >> index)) throw Bad(cue_path, line_number, "INDEX needs a number");
      // A missing time leaves the string empty, which ParseTime rejects just below.
      words >> time;
      int frames = ParseTime(time);
      if (frames < 0) throw Bad(cue_path, line_number, "bad time '" + time + "'");
      if (keyword == "PREGAP") {
        track.pregap = frames;
      } else if (index == 0) {
        track.index0 = frames;
      } else if (index == 1) {
        track.index1 = frames;
      } else if (index < 0 || index > 99) {
        throw Bad(cue_path, line_number, "bad index number");
      }  // further indexes do not change the table of contents
    } else if (keyword == "TITLE" || keyword == "PERFORMER") {
      // Before the first TRACK these lines describe the disc, afterwards the latest track.
      std::string& title = parsed.empty() ? title_ : parsed.back().title;
      std::string& performer = parsed.empty() ? performer_ : parsed.back().performer;
      (keyword == "TITLE" ? title : performer) = TextAfter(text, keyword);
    } else if (keyword == "FLAGS" && !parsed.empty()) {
      // Only PRE shows in the table of contents this drive answers with.
      for (std::string flag; words >> flag;) parsed.back().preemphasis |= Upper(flag) == "PRE";
    } else if (keyword == "SONGWRITER" || keyword == "CATALOG" ||
               keyword == "ISRC" || keyword == "FLAGS" || keyword == "CDTEXTFILE") {
      continue;
    } else {
      throw Bad(cue_path, line_number, "unsupported command " + keyword);
    }
  }
  if (parsed.empty()) throw std::runtime_error(cue_path + ": no tracks");

  // Where each track's region of the file starts, in frames and bytes.
  struct Region {
    int frame = 0;
    long long byte = 0;
    int size = kRawSectorBytes;
  };
  std::vector<Region> regions;
  for (std::size_t t = 0; t < parsed.size(); ++t) {
    ParsedTrack& track = parsed[t];
    if (track.index1 < 0) throw Bad(cue_path, track.line, "track has no INDEX 01");
    if (track.index0 > track.index1) throw Bad(cue_path, track.line, "INDEX 00 after INDEX 01");
    // Sectors from INDEX 00 on are in the file, so the region starts there when it is given, not
    // at INDEX 01.
    int first = track.index0 >= 0 ? track.index0 : track.index1;
    if (t == 0 && first != 0) throw Bad(cue_path, track.line, "the first track must start the file");
    Region region{first, 0, track.sector_bytes};
    if (!regions.empty()) {
      const Region& before = regions.back();
      if (first <= before.frame) throw Bad(cue_path, track.line, "track starts before the one ahead of it ends");
      // Sector sizes can differ between tracks, so bytes are summed region by region. After 1000
      // frames of 2048 bytes the next region starts at byte 2048000, whatever its own sector size.
      region.byte = before.byte + static_cast<long long>(first - before.frame) * before.size;
    }
    regions.push_back(region);
  }

  // For a path without a slash, npos + 1 is 0 and the folder is empty, so the file is sought in
  // the working directory.
  std::string folder = cue_path.substr(0, cue_path.find_last_of('/') + 1);
  bin_path_ = folder + file_name;
  struct stat info{};
  if (::stat(bin_path_.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    throw std::runtime_error(cue_path + ": cannot find " + bin_path_);
  }
  const Region& last = regions.back();
  // The sheet gives no end for the last track, so its length comes from the bytes left over. Zero
  // or less means the file stops before that track starts.
  long long tail = static_cast<long long>(info.st_size) - last.byte;
  if (tail <= 0 || tail % last.size != 0) {
    throw std::runtime_error(cue_path + ": " + bin_path_ + " does not end on a whole sector after its last track");
  }
  int file_frames = last.frame + static_cast<int>(tail / last.size);
  if (file_frames <= parsed.back().index1) throw std::runtime_error(cue_path + ": the last track is empty");
  // This counts frames in the file only, before pregaps and the session gap are added.
  if (file_frames > 100 * 60 * 75) throw std::runtime_error(cue_path + ": longer than a CD");

  // What to add to a file frame to get its disc address; it only grows. If session 2 starts at
  // file frame 1000 with a PREGAP of 150 frames, session 1's lead-out is 1000, the offset becomes
  // 11550, and the track's stretch starts at 12550.
  int offset = 0;
  sessions_.push_back(Session{1, parsed.front().number, 0, 0});
  for (std::size_t t = 0; t < parsed.size(); ++t) {
    const ParsedTrack& track = parsed[t];
    if (track.session != sessions_.back().number) {
      // The lead-out must be taken before the gap joins the offset, or it would land 11,400
      // sectors too far.
      sessions_.back().leadout = regions[t].frame + offset;
      offset += kSessionGap;
      sessions_.push_back(Session{track.session, track.number, 0, 0});
    }
    // Added before the stretch is recorded, so no stretch covers the pregap and ReadRaw leaves it
    // zero.
    offset += track.pregap;
    int end = t + 1 < parsed.size() ? regions[t + 1].frame : file_frames;
    stretches_.push_back(Stretch{regions[t].frame + offset, end - regions[t].frame, regions[t].byte, regions[t].size});
    DiscTrack disc_track{track.number, track.mode == 0, track.mode, track.session, track.index1 + offset,
                         track.sector_bytes, track.title, track.performer, track.preemphasis};
    if (sessions_.back().first_track == track.number) sessions_.back().start = disc_track.start;
    tracks_.push_back(disc_track);
  }
  sessions_.back().leadout = file_frames + offset;
}

// A track runs from its INDEX 01 to that of the next, or to the lead-out if it ends its session.
// Sectors between a track's INDEX 00 and INDEX 01 therefore count as the track before, within a
// session. The result points into this object's list and must not outlive it.
const DiscTrack* EmulatedDisc::TrackAt(int lba) const {
  if (lba < 0) return nullptr;
  for (std::size_t t = 0; t < tracks_.size(); ++t) {
    const Session& session = sessions_[static_cast<std::size_t>(tracks_[t].session - 1)];
    bool last_in_session = t + 1 == tracks_.size() || tracks_[t + 1].session != tracks_[t].session;
    int end = last_in_session ? session.leadout : tracks_[t + 1].start;
    int begin = t == 0 || tracks_[t - 1].session != tracks_[t].session ? session.start : tracks_[t].start;
    // Sectors ahead of the first track's INDEX 01 belong to it, so address 0 always falls within
    // its lower bound.
    if (t == 0) begin = 0;
    if (lba >= begin && lba < end) return &tracks_[t];
  }
  return nullptr;
}

// The buffer must hold 2352 bytes. An address outside the stretches, even a negative one, gives
// zeros and no error; a failed or short read throws, with the buffer possibly part filled.
void EmulatedDisc::ReadRaw(int lba, std::uint8_t* out) const {
  std::memset(out, 0, kRawSectorBytes);
  for (const Stretch& stretch : stretches_) {
    if (lba < stretch.disc_start || lba >= stretch.disc_start + stretch.length) continue;
    long long byte = stretch.file_byte + static_cast<long long>(lba - stretch.disc_start) * stretch.sector_bytes;
    int fd = ::open(bin_path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot read " + bin_path_);
    // A 2048-byte sector goes behind the 16 header bytes; the 288 bytes after it stay zero.
    std::uint8_t* target = stretch.sector_bytes == kRawSectorBytes ? out : out + 16;
    ssize_t got = ::pread(fd, target, static_cast<std::size_t>(stretch.sector_bytes), byte);
    ::close(fd);
    if (got != stretch.sector_bytes) throw std::runtime_error("cannot read " + bin_path_);
    if (stretch.sector_bytes != kRawSectorBytes) {
      // A mode 1 header: sync pattern, address, mode.
      std::memset(out + 1, 0xff, 10);
      int a = lba + 150;
      out[12] = static_cast<std::uint8_t>(a / (60 * 75));
      out[13] = static_cast<std::uint8_t>(a / 75 % 60);
      out[14] = static_cast<std::uint8_t>(a % 75);
      // The parser allows 2048-byte sectors for mode 1 alone, so the mode byte is fixed.
      out[15] = 1;
    }
    return;
  }
}

}  // namespace emulated
