// Cue sheets are read here, line by line, in the styles rippers write:
// gaps appended to the previous track or left out, one file per track with
// INDEX 00 in the previous file, PREGAP/POSTGAP, REM, CATALOG and CD-Text
// lines, CRLF endings and a UTF-8 byte order mark. Rippers differ where the
// sound is not at stake, and the reader lets them: data tracks of any mode
// word or with only INDEX 00, track numbers out of turn, REM SESSION lines.
// Where the sound is at stake (an audio track's INDEX 01, index order,
// times) it is strict. Every fault is reported with the sheet's name and
// the line.

#include "drives/CueSheet.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <sstream>

#include "drives/Drive.h"

namespace drives::cue {

const Index& Track::Start() const {
  auto start = std::find_if(indexes.begin(), indexes.end(),
                            [](const Index& index) { return index.number == 1; });
  // The parser keeps no audio track without INDEX 01, and no track
  // without an index.
  return start != indexes.end() ? *start : indexes.front();
}

namespace {

[[noreturn]] void Fail(const std::string& sheet, int line, const std::string& what) {
  std::string where = line > 0 ? sheet + ", line " + std::to_string(line) : sheet;
  throw DriveError(DriveFault::BadImage, "bad disc image " + where + ": " + what);
}

std::string TimeText(int sectors) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", sectors / 75 / 60, sectors / 75 % 60, sectors % 75);
  return text;
}

struct ModeInfo {
  const char* name;
  bool audio;
  int sector_size;
};
constexpr ModeInfo kModes[] = {
    {"AUDIO", true, 2352},       {"MODE1/2048", false, 2048}, {"MODE1/2352", false, 2352},
    {"MODE2/2048", false, 2048}, {"MODE2/2324", false, 2324}, {"MODE2/2336", false, 2336},
    {"MODE2/2352", false, 2352}, {"CDI/2336", false, 2336},   {"CDI/2352", false, 2352},
};

// A data mode we do not know by name, MODEn/size or CDI/size: a data track
// all the same, its sectors taking that size in a raw file.
std::optional<ModeInfo> DataModeOf(const std::string& word) {
  const std::size_t slash = word.find('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::string kind = word.substr(0, slash);
  const std::string size = word.substr(slash + 1);
  const bool mode = kind.size() == 5 && kind.rfind("MODE", 0) == 0 && std::isdigit(static_cast<unsigned char>(kind[4]));
  if (!mode && kind != "CDI") return std::nullopt;
  if (size.size() != 4 || size[0] != '2' ||
      !std::all_of(size.begin(), size.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return std::nullopt;
  }
  return ModeInfo{nullptr, false, std::stoi(size)};
}

// Commands that only describe the disc (titles, codes, flags): accepted;
// of these only TITLE and PERFORMER are kept.
constexpr const char* kDescriptive[] = {
    "REM",     "CATALOG",   "CDTEXTFILE", "TITLE",     "PERFORMER", "SONGWRITER",
    "COMPOSER", "ARRANGER", "MESSAGE",    "DISC_ID",   "GENRE",     "TOC_INFO1",
    "TOC_INFO2", "UPC_EAN", "ISRC",       "SIZE_INFO", "FLAGS",
};

class SheetReader {
 public:
  explicit SheetReader(std::string sheet) : sheet_(std::move(sheet)) {}

  CueSheet Read(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      ++line_number_;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (Descriptive(line)) continue;
      Command(Split(line));
    }
    line_number_ = 0;
    if (cue_.tracks.empty()) Fail(sheet_, 0, "it lists no tracks");
    FinishTrack();
    FinishFile();
    return std::move(cue_);
  }

 private:
  std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> tokens;
    std::size_t at = 0;
    while (true) {
      while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
      if (at >= line.size()) break;
      if (line[at] == '"') {
        std::size_t close = line.find('"', at + 1);
        if (close == std::string::npos) Fail(sheet_, line_number_, "a quote is not closed");
        tokens.push_back(line.substr(at + 1, close - at - 1));
        at = close + 1;
      } else {
        std::size_t end = line.find_first_of(" \t", at);
        if (end == std::string::npos) end = line.size();
        tokens.push_back(line.substr(at, end - at));
        at = end;
      }
    }
    return tokens;
  }

  // A line that only describes the disc. Read whole, not split into words:
  // a stray quote in a title must not cost the disc. TITLE and PERFORMER
  // are kept, for the disc before the first TRACK and for a track after.
  bool Descriptive(const std::string& line) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return false;
    std::size_t end = line.find_first_of(" \t", start);
    if (end == std::string::npos) end = line.size();
    const std::string keyword = line.substr(start, end - start);
    if (std::none_of(std::begin(kDescriptive), std::end(kDescriptive),
                     [&](const char* descriptive) { return keyword == descriptive; })) {
      return false;
    }
    if (keyword == "REM") Remark(line.substr(end));
    if (keyword == "FLAGS") Flags(line.substr(end));
    if (keyword == "TITLE" || keyword == "PERFORMER") {
      DiscText& text = cue_.tracks.empty() ? cue_.text : cue_.tracks.back().text;
      (keyword == "TITLE" ? text.title : text.performer) = CleanDiscText(Unquoted(line.substr(end)));
    }
    return true;
  }

  // REM SESSION nn: the tracks after it are in that session.
  void Remark(const std::string& rest) {
    std::istringstream words(rest);
    std::string what;
    std::string number;
    if (!(words >> what >> number) || what != "SESSION") return;
    // A remark is free text: only a well-formed session number counts.
    if (number.empty() || number.size() > 2 ||
        !std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c); })) {
      return;
    }
    const int session = std::stoi(number);
    if (session < session_) {
      Fail(sheet_, line_number_, "session " + number + " comes after session " + std::to_string(session_));
    }
    session_ = session;
  }

  // FLAGS after a TRACK: of DCP, 4CH, PRE and SCMS only PRE changes how the
  // track sounds. Flags before the first TRACK belong to no track.
  void Flags(const std::string& rest) {
    if (cue_.tracks.empty()) return;
    std::istringstream words(rest);
    for (std::string flag; words >> flag;) {
      if (flag == "PRE") cue_.tracks.back().preemphasis = true;
    }
  }

  // The value of a descriptive line: its rest, trimmed, without the pair of
  // quotes around it.
  static std::string Unquoted(const std::string& rest) {
    const std::size_t first = rest.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    std::string value = rest.substr(first, rest.find_last_not_of(" \t") - first + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
  }

  void Command(const std::vector<std::string>& tokens) {
    if (tokens.empty()) return;
    const std::string& keyword = tokens[0];
    if (keyword == "FILE") return FileCommand(tokens);
    if (keyword == "TRACK") return TrackCommand(tokens);
    if (keyword == "INDEX") return IndexCommand(tokens);
    if (keyword == "PREGAP" || keyword == "POSTGAP") return GapCommand(tokens);
    Fail(sheet_, line_number_, "unknown command '" + keyword + "'");
  }

  void Expect(const std::vector<std::string>& tokens, std::size_t count, const char* form) {
    if (tokens.size() != count) Fail(sheet_, line_number_, std::string("expected ") + form);
  }

  void FileCommand(const std::vector<std::string>& tokens) {
    Expect(tokens, 3, "FILE \"name\" BINARY|MOTOROLA|WAVE|MP3|...");
    FinishFile();
    File file{tokens[1], FileType::Sound};
    const std::string& type = tokens[2];
    if (file.name.empty()) Fail(sheet_, line_number_, "FILE has an empty name");
    if (type == "BINARY") file.type = FileType::Binary;
    if (type == "MOTOROLA") file.type = FileType::Motorola;
    cue_.files.push_back(std::move(file));
    file_line_ = line_number_;
    file_has_index_ = false;
  }

  void TrackCommand(const std::vector<std::string>& tokens) {
    Expect(tokens, 3, "TRACK nn MODE");
    if (cue_.files.empty()) Fail(sheet_, line_number_, "TRACK comes before any FILE");
    int number = Number(tokens[1], 1, 99, "track number");
    if (!cue_.tracks.empty()) FinishTrack();
    std::string word = tokens[2];
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::toupper(c); });
    std::optional<ModeInfo> mode;
    for (const ModeInfo& known : kModes) {
      if (word == known.name) mode = known;
    }
    if (!mode) mode = DataModeOf(word);
    Track track;
    // Any other word is a data track all the same (EAC writes MODEx/2xxx
    // for one whose mode it could not tell): listed, never played, its
    // sectors taken as raw ones.
    if (!mode) {
      mode = ModeInfo{nullptr, false, 2352};
      track.unknown_mode = tokens[2];
    }
    track.number = number;
    track.session = session_;
    track.audio = mode->audio;
    track.sector_size = mode->sector_size;
    cue_.tracks.push_back(std::move(track));
    track_line_ = line_number_;
  }

  void IndexCommand(const std::vector<std::string>& tokens) {
    Expect(tokens, 3, "INDEX nn mm:ss:ff");
    if (cue_.tracks.empty()) Fail(sheet_, line_number_, "INDEX comes before any TRACK");
    Track& track = cue_.tracks.back();
    Index index;
    index.number = Number(tokens[1], 0, 99, "index number");
    index.file = static_cast<int>(cue_.files.size()) - 1;
    index.offset = Time(tokens[2]);
    if (!track.indexes.empty() && index.number <= track.indexes.back().number) {
      Fail(sheet_, line_number_, "INDEX " + tokens[1] + " comes after INDEX " +
                                      std::to_string(track.indexes.back().number));
    }
    if (track.audio && track.indexes.empty() && index.number > 1) {
      Fail(sheet_, line_number_, "track " + std::to_string(track.number) + " has no INDEX 01");
    }
    if (last_index_ && last_index_->file == index.file && index.offset <= last_index_->offset) {
      Fail(sheet_, line_number_, "INDEX " + tokens[1] + " at " + tokens[2] +
                                      " is not after the index before it (" +
                                      TimeText(last_index_->offset) + ")");
    }
    track.indexes.push_back(index);
    last_index_ = index;
    file_has_index_ = true;
  }

  void GapCommand(const std::vector<std::string>& tokens) {
    Expect(tokens, 2, "PREGAP|POSTGAP mm:ss:ff");
    if (cue_.tracks.empty()) Fail(sheet_, line_number_, tokens[0] + " comes before any TRACK");
    Track& track = cue_.tracks.back();
    int length = Time(tokens[1]);
    if (tokens[0] == "PREGAP") {
      if (!track.indexes.empty()) Fail(sheet_, line_number_, "PREGAP must come before the track's indexes");
      track.pregap = length;
    } else {
      if (track.indexes.empty()) Fail(sheet_, line_number_, "POSTGAP must come after the track's indexes");
      track.postgap = length;
    }
  }

  void FinishTrack() {
    const Track& track = cue_.tracks.back();
    bool has_start = std::any_of(track.indexes.begin(), track.indexes.end(),
                                 [](const Index& index) { return index.number == 1; });
    // A data track is never played: its first index will do for its start.
    if (!track.audio && !track.indexes.empty()) return;
    if (!has_start) {
      Fail(sheet_, track_line_, "track " + std::to_string(track.number) + " has no INDEX 01");
    }
  }

  void FinishFile() {
    if (!cue_.files.empty() && !file_has_index_) {
      Fail(sheet_, file_line_, "FILE '" + cue_.files.back().name + "' holds no track");
    }
  }

  int Number(const std::string& text, int low, int high, const char* what) {
    if (text.empty() || text.size() > 2 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
      Fail(sheet_, line_number_, std::string("bad ") + what + " '" + text + "'");
    }
    int value = std::stoi(text);
    if (value < low || value > high) Fail(sheet_, line_number_, std::string("bad ") + what + " '" + text + "'");
    return value;
  }

  // mm:ss:ff, frames 0-74, seconds 0-59.
  int Time(const std::string& text) {
    int parts[3] = {0, 0, 0};
    int part = 0;
    int digits = 0;
    for (char c : text) {
      if (c == ':' && digits > 0 && part < 2) {
        ++part;
        digits = 0;
      } else if (std::isdigit(static_cast<unsigned char>(c)) && digits < 3) {
        parts[part] = parts[part] * 10 + (c - '0');
        ++digits;
      } else {
        Fail(sheet_, line_number_, "bad time '" + text + "' (expected mm:ss:ff)");
      }
    }
    if (part != 2 || digits == 0 || parts[1] > 59 || parts[2] > 74) {
      Fail(sheet_, line_number_, "bad time '" + text + "' (expected mm:ss:ff)");
    }
    return (parts[0] * 60 + parts[1]) * 75 + parts[2];
  }

  std::string sheet_;
  CueSheet cue_;
  int line_number_ = 0;
  int file_line_ = 0;
  int track_line_ = 0;
  int session_ = 1;
  bool file_has_index_ = false;
  std::optional<Index> last_index_;
};

// Sheets made by hand or by editors may hold anything; a cue sheet is text.
void CheckIsText(const std::string& text, const std::string& sheet) {
  int line = 1;
  for (unsigned char c : text) {
    if (c == '\n') ++line;
    if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) {
      Fail(sheet, line, "not a cue sheet (it holds binary data)");
    }
  }
}

}  // namespace

CueSheet ParseCueSheet(const std::string& text, const std::string& sheet_name) {
  std::string body = text;
  if (body.rfind("\xEF\xBB\xBF", 0) == 0) body.erase(0, 3);  // UTF-8 byte order mark
  CheckIsText(body, sheet_name);
  return SheetReader(sheet_name).Read(body);
}

}  // namespace drives::cue
