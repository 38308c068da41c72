/*
 * Keeps the state of one emulated drive in text files in a folder, so that separate processes act
 * on the same drive. WithState is the way in: under a thread mutex and a file lock it loads the
 * `drive` file, or builds a first state from the configured disc, drops openers that have died,
 * applies new control lines, and then runs the caller's change. Both `drive` and the summary
 * `state` are rewritten only if the serialized text differs. The summary is derived and not read
 * back here. LoadDisc keeps parsed discs per process, separate from the shared folder.
 */
#include "SharedState.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace emulated {
namespace {

constexpr std::size_t kMaxControlLine = 4096;

// A variable that is set but empty counts as unset and gives the fallback.
std::string Env(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The rename swaps the whole file at once, so a reader that takes no lock, as a test reading
// `state`, sees the old text or the new one, not half of either. The pid keeps the temporary names
// of two processes apart.
void WriteFileAtomically(const std::string& path, const std::string& text) {
  std::string temporary = path + ".new." + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushed by hand because the stream's destructor would swallow a write error, and the rename
    // would then install a short file.
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary);
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot write " + path);
}

// Signal 0 delivers nothing and only checks the pid; EPERM means the process exists but belongs to
// another user.
bool Alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// WithState also compares this text to detect a change, so a new field must be added both here and
// in Deserialize, or it is neither saved nor noticed.
std::string Serialize(const DriveState& s) {
  std::ostringstream out;
  out << "tray=" << (s.tray_open ? "open" : "closed") << "\ndisc=" << s.disc << "\nlocked=" << s.locked
      << "\nkeep_locked=" << s.keep_locked << "\nejects=" << s.ejects << "\ngeneration=" << s.generation
      << "\nslow=" << s.slow_ms << "\nblock_length=" << s.block_length << "\nmedia_event=" << static_cast<int>(s.media_event)
      << "\ncontrol_offset=" << s.control_offset << "\nerror=" << s.error << "\n";
  for (const auto& [first, last] : s.unreadable) out << "unreadable=" << first << " " << last << "\n";
  for (const Opener& o : s.openers) out << "opener=" << o.pid << " " << o.id << " " << o.exclusive << "\n";
  return out.str();
}

DriveState Deserialize(const std::string& text) {
  DriveState s;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Split at the first equals sign, so "disc=/a=b.cue" gives the path "/a=b.cue".
    auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = line.substr(0, equals);
    std::istringstream value(line.substr(equals + 1));
    if (key == "tray") s.tray_open = value.str() == "open";
    else if (key == "disc") s.disc = value.str();
    else if (key == "locked") value >> s.locked;
    else if (key == "keep_locked") value >> s.keep_locked;
    else if (key == "ejects") value >> s.ejects;
    else if (key == "generation") value >> s.generation;
    else if (key == "slow") value >> s.slow_ms;
    else if (key == "block_length") value >> s.block_length;
    else if (key == "control_offset") value >> s.control_offset;
    else if (key == "error") s.error = value.str();
    else if (key == "media_event") {
      int event = 0;
      value >> event;
      s.media_event = static_cast<MediaEvent>(event);
    } else if (key == "unreadable") {
      std::pair<int, int> range;
      if (value >> range.first >> range.second) s.unreadable.push_back(range);
    } else if (key == "opener") {
      Opener o;
      if (value >> o.pid >> o.id >> o.exclusive) s.openers.push_back(o);
    }
  }
  return s;
}

// What tests read.
std::string PublicState(const DriveState& s) {
  std::ostringstream out;
  out << "tray=" << (s.tray_open ? "open" : "closed") << "\nlocked=" << (s.locked ? "yes" : "no")
      << "\ndisc=" << (s.disc.empty() ? "none" : s.disc) << "\nopeners=" << s.openers.size()
      << "\nejects=" << s.ejects << "\n";
  if (!s.error.empty()) out << "error=" << s.error << "\n";
  return out.str();
}

// Read as a long long so the range is checked before narrowing to int; on failure `number` is left
// as it was.
bool ParseNumber(std::istringstream& in, int& number) {
  long long value = 0;
  if (!(in >> value) || value < 0 || value > 100000000) return false;
  number = static_cast<int>(value);
  return true;
}

void Insert(DriveState& s, const std::string& path) {
  try {
    // Loaded before anything is changed: a sheet that fails to load records an error and leaves
    // the disc, tray and generation alone.
    LoadDisc(path);
  } catch (const std::exception& error) {
    s.error = error.what();
    return;
  }
  s.disc = path;
  s.tray_open = false;  // a disc pushed in closes the tray
  s.generation++;
  s.media_event = MediaEvent::NewMedia;
}

void Apply(DriveState& s, const std::string& line) {
  std::istringstream in(line);
  std::string command;
  if (!(in >> command)) return;
  std::string rest;
  // Consumes a word, so call it after the arguments are read. "open now" fails it, matches no
  // other branch and ends as a bad control line.
  auto expect_end = [&] { return !(in >> rest); };
  if (command == "open" && expect_end()) {
    // The lock is checked here because OpenTray itself ignores it.
    if (s.locked) {
      s.error = "open: the door is locked";
      return;
    }
    s.OpenTray();
  } else if (command == "close" && expect_end()) {
    s.CloseTray();
  } else if (command == "remove" && expect_end()) {
    if (s.disc.empty()) return;
    s.disc.clear();
    s.generation++;
    s.media_event = MediaEvent::MediaRemoval;
  } else if (command == "insert") {
    // Taken from the raw line, not the stream, so spaces inside the path survive; 6 is the length
    // of "insert".
    std::string path = line.substr(line.find("insert") + 6);
    path.erase(0, path.find_first_not_of(" \t"));
    while (!path.empty() && (path.back() == ' ' || path.back() == '\t')) path.pop_back();
    if (path.empty()) {
      s.error = "insert needs a sheet";
      return;
    }
    Insert(s, path);
  } else if (command == "slow") {
    int ms = 0;
    if (!ParseNumber(in, ms) || ms > 60000 || !expect_end()) {
      s.error = "bad control line: " + line;
      return;
    }
    s.slow_ms = ms;
  } else if (command == "unreadable") {
    int first = 0, last = 0;
    if (!ParseNumber(in, first) || !ParseNumber(in, last) || last < first || !expect_end()) {
      s.error = "bad control line: " + line;
      return;
    }
    s.unreadable.emplace_back(first, last);
  } else {
    s.error = "bad control line: " + line;
  }
}

void ApplyControl(const Config& config, DriveState& s) {
  int fd = ::open((config.folder + "/control").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info{};
  // A file shorter than the offset was started afresh, so it is read from the beginning.
  if (::fstat(fd, &info) == 0 && info.st_size < s.control_offset) s.control_offset = 0;  // truncated
  std::string pending;
  char buffer[4096];
  for (long at = s.control_offset;;) {
    ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
    if (got <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(got));
    at += got;
    // Caps one pass; whatever is left is read next time, since the offset counts only handled
    // lines.
    if (pending.size() > (1u << 20)) break;
  }
  ::close(fd);
  std::size_t done = 0;
  for (std::size_t end; (end = pending.find('\n', done)) != std::string::npos; done = end + 1) {
    std::string line = pending.substr(done, end - done);
    // The loop's step still moves past a skipped line, so it is reported once and not read again.
    if (line.size() > kMaxControlLine) {
      s.error = "control line too long";
      continue;
    }
    Apply(s, line);
  }
  // Advances past complete lines only. With "open\nclo" the offset grows by 5, and "clo" waits
  // until its newline arrives.
  s.control_offset += static_cast<long>(done);
}

std::mutex process_mutex;  // flock excludes processes; this, threads

}  // namespace

Config Config::FromEnvironment() {
  Config config;
  config.node = Env("QUORVANE_EMULATED_NODE", "/dev/emulated-cd0");
  config.disc = Env("QUORVANE_EMULATED_DISC", "");
  config.folder = Env("QUORVANE_EMULATED_STATE", "/tmp/quorvane-emulated-drive-" + std::to_string(::getuid()));
  return config;
}

bool DriveState::Unreadable(int lba) const {
  for (const auto& [first, last] : unreadable) {
    if (lba >= first && lba <= last) return true;
  }
  return false;
}

// The disc stays in `disc`, so closing the tray presents it again as new media. Opening an open
// tray changes nothing, not even the generation.
void DriveState::OpenTray() {
  if (tray_open) return;
  tray_open = true;
  block_length = 2048;  // a new medium starts at the default sector size
  generation++;
  media_event = MediaEvent::MediaRemoval;
}

void DriveState::CloseTray() {
  if (!tray_open) return;
  tray_open = false;
  generation++;
  if (!disc.empty()) media_event = MediaEvent::NewMedia;
}

// `change` must not call WithState again: the mutex is not recursive and the thread would block on
// itself. If `change` throws, nothing is written, the lock is released and the exception goes on
// to the caller.
void WithState(const Config& config, const std::function<void(DriveState&)>& change) {
  std::lock_guard guard(process_mutex);
  ::mkdir(config.folder.c_str(), 0700);
  // A file of its own, because `drive` is replaced by rename and a lock on it would stay with the
  // old file.
  std::string lock_path = config.folder + "/drive.lock";
  int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) throw std::runtime_error("emulated drive: cannot use " + lock_path + ": " + std::strerror(errno));
  while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
  }
  try {
    std::string path = config.folder + "/drive";
    struct stat info{};
    DriveState s;
    std::string before;
    // Once the file exists its disc wins; the configured one only seeds the first state.
    if (::stat(path.c_str(), &info) == 0) {
      before = ReadFile(path);
      s = Deserialize(before);
    } else if (!config.disc.empty()) {
      Insert(s, config.disc);
    }
    std::erase_if(s.openers, [](const Opener& o) { return !Alive(o.pid); });
    // Done before the control lines, so that an "open" is not refused over a lock left by a dead
    // process.
    if (s.openers.empty() && !s.keep_locked) s.locked = false;  // the last close unlocks
    ApplyControl(config, s);
    change(s);
    std::string after = Serialize(s);
    if (after != before) {
      WriteFileAtomically(path, after);
      WriteFileAtomically(config.folder + "/state", PublicState(s));
    }
  } catch (...) {
    ::close(lock);
    throw;
  }
  ::close(lock);
}

// A cached disc is reused while the sheet's modification time is unchanged. Replacing an entry
// does not disturb callers still holding the old pointer.
std::shared_ptr<const EmulatedDisc> LoadDisc(const std::string& path) {
  static std::mutex mutex;
  // Kept for exit handlers that still read the disc.
  static auto* cache = new std::map<std::string, std::pair<long long, std::shared_ptr<const EmulatedDisc>>>;
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) throw std::runtime_error("cannot find cue sheet " + path);
  long long stamp = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
  // Held while parsing too, so two threads asking for the same sheet parse it once.
  std::lock_guard guard(mutex);
  auto found = cache->find(path);
  if (found != cache->end() && found->second.first == stamp) return found->second.second;
  auto disc = std::make_shared<const EmulatedDisc>(path);
  (*cache)[path] = {stamp, disc};
  return disc;
}

}  // namespace emulated
