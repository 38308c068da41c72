/*
 * Lays one described disc out twice: as a table of contents in memory and as a cue sheet with a
 * marked BIN on disk. Both put the tracks in the same order, so the sector numbers marked in the
 * BIN match the audio positions in the table. The scripted kind hands the table to its drive
 * object, the image kind writes or deletes the sheet its drive looks at, and the emulated kind
 * works through environment variables and lines appended to a control file. ScriptedKind's other
 * actions use the drive that Make stored, so Make has to come first.
 */
#include "DriveKinds.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "drives/CdioDrive.h"
#include "drives/CueImageDrive.h"

namespace drives_test {
namespace {

// Sectors become minutes, seconds and the sectors left over, at 75 a second: 4660 is 62 seconds
// and 10 sectors, written 01:02:10.
std::string CueTime(int sectors) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", sectors / 75 / 60, sectors / 75 % 60, sectors % 75);
  return text;
}

// `file_sector` counts from the start of the BIN, not of the disc, so a gap between sessions must
// not be added to it.
std::string TrackLines(int number, bool audio, int file_sector) {
  char line[64];
  std::snprintf(line, sizeof line, "  TRACK %02d %s\n", number, audio ? "AUDIO" : "MODE1/2352");
  // The parentheses make a std::string first; without them this would add two char pointers.
  return line + ("    INDEX 01 " + CueTime(file_sector) + "\n");
}

// OriginOf throws on a sector of mixed samples. Here that is simply a sector that does not match,
// so the caller gets false.
bool HoldsMarked(const std::int16_t* samples, const DiscSpec& disc, int sector) {
  try {
    return OriginOf(samples) == Origin{disc.id, sector};
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// Tracks follow each other without holes, except for the session gap. Audio of 300 sectors and a
// second-session data track of 150, with a gap of 11400, start at 0 and 11700 and lead out at
// 11850.
drives::TableOfContents DiscSpec::Toc(int session_gap) const {
  using units::Sectors;
  drives::TableOfContents toc;
  Sectors at{0};
  int number = 1;
  if (data == Data::First) {
    toc.tracks.push_back({number++, at, Sectors{data_length}, false});
    at += Sectors{data_length};
  }
  for (int length : audio) {
    toc.tracks.push_back({number++, at, Sectors{length}, true});
    at += Sectors{length};
  }
  if (data == Data::SecondSession) {
    // The gap belongs to no track: the last audio track keeps its own length and only the data
    // track's start moves.
    at += Sectors{session_gap};
    toc.tracks.push_back({number, at, Sectors{data_length}, false});
    at += Sectors{data_length};
  }
  toc.leadout = at;
  // Entry 0 is the disc's text and entry i is track i's, so there may be at most one entry more
  // than there are tracks.
  for (std::size_t i = 0; i < text.size(); ++i) (i == 0 ? toc.text : toc.tracks[i - 1].text) = text[i];
  // Track numbers count from 1; `at` throws for a number the disc does not have.
  for (int flagged : preemphasised) toc.tracks.at(static_cast<std::size_t>(flagged - 1)).preemphasis = true;
  return toc;
}

namespace {

std::string TextLines(const drives::DiscText& text, const std::string& indent) {
  std::string lines;
  if (!text.title.empty()) lines += indent + "TITLE \"" + text.title + "\"\n";
  if (!text.performer.empty()) lines += indent + "PERFORMER \"" + text.performer + "\"\n";
  return lines;
}

}  // namespace

std::string DiscSpec::Write(const std::string& folder, const std::string& name) const {
  // data_length has a default even for a disc without a data track, so it counts only when there
  // is one.
  int sectors = data_length * (data == Data::None ? 0 : 1);
  for (int length : audio) sectors += length;
  // The file holds the sectors in disc order; where a second session
  // starts on a pressed disc, the sheet says so.
  WriteMarkedBin(folder + "/" + name + ".bin", id, sectors);
  // Tracks past the end of `text` get an empty DiscText, which TextLines turns into no lines.
  const auto text_of = [&](int number) {
    return static_cast<std::size_t>(number) < text.size() ? text[static_cast<std::size_t>(number)] : drives::DiscText{};
  };
  std::string cue = TextLines(text_of(0), "") + "FILE \"" + name + ".bin\" BINARY\n";
  int at = 0;
  int number = 1;
  if (data == Data::First) {
    cue += TrackLines(number, false, at) + TextLines(text_of(number), "    ");
    ++number;
    at += data_length;
  }
  for (int length : audio) {
    cue += TrackLines(number, true, at) + TextLines(text_of(number), "    ");
    if (std::ranges::count(preemphasised, number) > 0) cue += "    FLAGS DCP PRE\n";
    ++number;
    at += length;
  }
  // The BIN holds the data right after the audio with no gap, so after 300 audio sectors this
  // track's index is 00:04:00.
  if (data == Data::SecondSession) cue += "REM SESSION 02\n" + TrackLines(number, false, at);
  std::string path = folder + "/" + name + ".cue";
  // The sheet is written last, so the BIN it names is already complete.
  WriteText(path, cue);
  return path;
}

// --- scripted ---

std::shared_ptr<drives::Drive> ScriptedKind::Make(const DiscSpec* disc) {
  drive_ = disc ? std::make_shared<test_support::ScriptedDrive>(disc->Toc(SessionGap()), disc->id)
                : std::make_shared<test_support::ScriptedDrive>();
  return drive_;
}
std::shared_ptr<drives::Drive> ScriptedKind::Another() { return drive_->OpenAnother(); }
void ScriptedKind::Insert(const DiscSpec& disc) { drive_->Insert(disc.Toc(SessionGap()), disc.id); }
void ScriptedKind::Remove() { drive_->Remove(); }
bool ScriptedKind::MakeUnreadable(int sector) {
  drive_->FailSectors(sector, sector + 1, drives::DriveFault::ReadError);
  return true;
}
bool ScriptedKind::Holds(const std::int16_t* samples, const DiscSpec& disc, int sector) {
  for (int i = 0; i < drives::kSamplesPerSector; ++i) {
    if (samples[i] != test_support::ScriptedDrive::SampleAt(sector, i, disc.id)) return false;
  }
  return true;
}

// --- image ---

std::shared_ptr<drives::Drive> ImageKind::Make(const DiscSpec* disc) {
  // With no disc nothing is written, and in a fresh folder the drive's sheet path then names no
  // file.
  if (disc) disc->Write(folder_.Path(), "disc");
  return std::make_shared<drives::CueImageDrive>(cue_);
}
std::shared_ptr<drives::Drive> ImageKind::Another() { return std::make_shared<drives::CueImageDrive>(cue_); }
void ImageKind::Insert(const DiscSpec& disc) { disc.Write(folder_.Path(), "disc"); }
// Only the sheet goes; the BIN stays until the next Insert overwrites it.
void ImageKind::Remove() { std::remove(cue_.c_str()); }
bool ImageKind::Holds(const std::int16_t* samples, const DiscSpec& disc, int sector) {
  return HoldsMarked(samples, disc, sector);
}

// --- emulated ---

EmulatedKind::EmulatedKind() {
  // Control opens a file inside this folder, and an ofstream does not create missing folders.
  std::filesystem::create_directories(folder_ / "state");
  // The environment belongs to the whole process, so two of these alive at once would overwrite
  // each other's settings, and the first destroyed would clear them for both.
  setenv("QUORVANE_EMULATED_NODE", Node().c_str(), 1);
  setenv("QUORVANE_EMULATED_STATE", (folder_ / "state").c_str(), 1);
  unsetenv("QUORVANE_EMULATED_DISC");
}

EmulatedKind::~EmulatedKind() {
  unsetenv("QUORVANE_EMULATED_NODE");
  unsetenv("QUORVANE_EMULATED_STATE");
  unsetenv("QUORVANE_EMULATED_DISC");
}

std::shared_ptr<drives::Drive> EmulatedKind::Make(const DiscSpec* disc) {
  if (disc) setenv("QUORVANE_EMULATED_DISC", disc->Write(folder_.Path(), "disc").c_str(), 1);
  return std::make_shared<drives::CdioDrive>(Node());
}
std::shared_ptr<drives::Drive> EmulatedKind::Another() { return std::make_shared<drives::CdioDrive>(Node()); }
void EmulatedKind::Insert(const DiscSpec& disc) {
  // A new name for each insertion leaves the files of earlier discs as they were.
  Control("insert " + disc.Write(folder_.Path(), "inserted" + std::to_string(++inserted_)));
}
void EmulatedKind::Remove() { Control("remove"); }
bool EmulatedKind::MakeUnreadable(int sector) {
  Control("unreadable " + std::to_string(sector) + " " + std::to_string(sector));
  return true;
}
bool EmulatedKind::Holds(const std::int16_t* samples, const DiscSpec& disc, int sector) {
  return HoldsMarked(samples, disc, sector);
}

void EmulatedKind::Control(const std::string& line) {
  std::ofstream out(folder_ / "state/control", std::ios::app);
  out << line << "\n";
  // Flushing here brings a write error out while it can still be thrown, and puts the line in the
  // file before the call returns.
  if (!out.flush()) throw std::runtime_error("cannot write the emulated drive's control file");
}

std::string EmulatedKind::State() const {
  std::ifstream in(folder_ / "state/state");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string EmulatedKind::StateValue(const std::string& key) const {
  std::istringstream lines(State());
  for (std::string line; std::getline(lines, line);) {
    // Matching the "=" too keeps a key from matching a longer one that begins with it. A missing
    // key, an empty value and an unreadable state file all give "".
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return "";
}

}  // namespace drives_test
