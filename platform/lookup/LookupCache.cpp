/*
 * Turns disc lookups into small JSON records on disk and back. Reading goes from a bounded file
 * read, through a parse that does not throw, to checks of each field, and a record that fails one
 * comes back as nullopt; writing reports failure by throwing LookupError. Records and covers share
 * one writing path, which checks the name, makes the folder and swaps the finished file into
 * place. A cover has to be stored before the record that names it, since reading looks for that
 * picture in the folder. The folder path is the only state held.
 */
#include "lookup/LookupCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "drives/DiscText.h"
#include "lookup/DiscId.h"
#include "lookup/WebAnswers.h"

namespace lookup {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxRecordBytes = 256 * 1024;
// Written into both kinds of record and compared on reading. Raising it makes records of the old
// number count as absent, so their discs are asked for again.
constexpr int kRecordVersion = 1;

// The file's bytes, or nullopt when it cannot be read, is no plain file or
// is larger than `cap`.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t cap) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer before the type check below can
  // turn it down.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  std::optional<std::string> bytes;
  // The open descriptor is examined, not the path, so type and size belong to the very file being
  // read even if a new one is renamed over it meanwhile.
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && static_cast<std::size_t>(status.st_size) <= cap) {
    std::string text(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      // An error, or an end earlier than the size promised, leaves `got` short, and the partial
      // text is then dropped.
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got == text.size()) bytes = std::move(text);
  }
  ::close(fd);
  return bytes;
}

std::string CleanString(const json& record, const char* key) {
  const auto at = record.find(key);
  // Throwing lets Read give up the whole record from any depth through its one catch. An empty
  // string passes; a missing one does not.
  if (at == record.end() || !at->is_string()) throw LookupError(std::string("no ") + key);
  return drives::CleanDiscText(at->get_ref<const std::string&>());
}

std::string CoverName(const std::string& disc_id, const std::string& type) {
  return disc_id + (type == "image/png" ? ".png" : ".jpg");
}

// Creates the folder and its parents (only the user may read the last).
void MakeFolder(const std::string& folder) {
  // The search starts at 1 to step over the leading slash: "/a/b/c" makes "/a", "/a/b" and then,
  // when no slash is left, the whole path. Folders already there are accepted and keep their mode.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), slash == std::string::npos ? 0700 : 0755) != 0 && errno != EEXIST)
      throw LookupError("cannot make " + part + ": " + std::strerror(errno));
    if (slash == std::string::npos) break;
  }
}

}  // namespace

std::optional<CachedDisc> LookupCache::Read(const std::string& disc_id,
                                            std::chrono::system_clock::time_point now) const {
  // The ID becomes part of a path, so its form is checked before the path is built.
  if (!IsDiscId(disc_id)) return std::nullopt;
  const auto text = ReadSmallFile(folder_ + "/" + disc_id + ".json", kMaxRecordBytes);
  if (!text) return std::nullopt;
  // With exceptions off, bad JSON gives a discarded value, which is_object() below turns down.
  const json record = json::parse(*text, nullptr, false);
  try {
    if (!record.is_object() || record.value("version", 0) != kRecordVersion) return std::nullopt;
    const auto known = record.find("known");
    if (known == record.end() || !known->is_boolean()) return std::nullopt;
    CachedDisc disc;
    if (!known->get<bool>()) {
      const auto asked = record.find("asked");
      if (asked == record.end() || !asked->is_number_integer()) return std::nullopt;
      const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(asked->get<long long>()));
      // A time ahead of the clock is no reason to believe the answer longer.
      if (now - when >= kUnknownKeptFor || when > now + kUnknownKeptFor) return std::nullopt;
      // An empty disc with `known` false differs from nullopt: it tells the caller not to ask the
      // service yet.
      return disc;
    }
    disc.known = true;
    disc.release_id = CleanString(record, "release");
    // The ID later goes into the cover's web address, so a record from disk has to pass the same
    // test as a web answer.
    if (!IsMbid(disc.release_id)) return std::nullopt;
    disc.titles.album = CleanString(record, "album");
    disc.titles.artist = CleanString(record, "artist");
    const auto tracks = record.find("tracks");
    if (tracks == record.end() || !tracks->is_array() || tracks->size() > 99) return std::nullopt;
    for (const json& track : *tracks) {
      if (!track.is_object()) return std::nullopt;
      const auto number = track.find("number");
      if (number == track.end() || !number->is_number_integer()) return std::nullopt;
      const long long n = number->get<long long>();
      // The range is tested on the wide value, before the cast to int could change it.
      if (n < 0 || n > 99) return std::nullopt;
      disc.titles.tracks.push_back({static_cast<int>(n), CleanString(track, "title"), CleanString(track, "artist")});
    }
    // Without a "cover" member the titles still count, but cover_settled stays false and the
    // lookup tries for the cover again.
    if (const auto cover = record.find("cover"); cover != record.end()) {
      if (!cover->is_string()) return std::nullopt;
      const std::string name = cover->get<std::string>();
      if (name.empty()) {
        disc.cover_settled = true;  // the service has none
      } else if (name == CoverName(disc_id, "image/jpeg") || name == CoverName(disc_id, "image/png")) {
        // The name had to equal one of this disc's two possible cover names, so a record cannot
        // point at another file. If the picture is gone, or is a symbolic link (lstat does not
        // follow it), the cover just stays unsettled.
        struct stat status {};
        const std::string path = folder_ + "/" + name;
        if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
          disc.titles.cover_url = FileUrl(path);
          disc.cover_settled = true;
        }
      }
    }
    return disc;
  } catch (const std::exception&) {  // LookupError, or a JSON value of the wrong type
    return std::nullopt;
  }
}

void LookupCache::WriteUnknown(const std::string& disc_id, std::chrono::system_clock::time_point now) const {
  const json record = {
      {"version", kRecordVersion},
      {"known", false},
      {"asked", std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count()}};
  WriteFile(disc_id + ".json", record.dump(1));
}

void LookupCache::WriteKnown(const std::string& disc_id, const CachedDisc& disc) const {
  json tracks = json::array();
  for (const TrackTitle& track : disc.titles.tracks)
    tracks.push_back({{"number", track.number}, {"title", track.title}, {"artist", track.artist}});
  json record = {{"version", kRecordVersion},    {"known", true},
                 {"release", disc.release_id},   {"album", disc.titles.album},
                 {"artist", disc.titles.artist}, {"tracks", tracks}};
  if (disc.cover_settled) {
    const std::string prefix = FileUrl(folder_ + "/");
    const std::string& url = disc.titles.cover_url;
    record["cover"] = url.rfind(prefix, 0) == 0 ? url.substr(prefix.size()) : "";
  }
  // Texts were cleaned to valid UTF-8 on the way in, so dump cannot throw.
  WriteFile(disc_id + ".json", record.dump(1));
}

std::string LookupCache::WriteCover(const std::string& disc_id, const std::string& type,
                                    const std::string& image) const {
  const std::string name = CoverName(disc_id, type);
  WriteFile(name, image);
  return FileUrl(folder_ + "/" + name);
}

void LookupCache::WriteFile(const std::string& name, const std::string& bytes) const {
  // The first 28 characters have to be a disc ID and the extension follows. A shorter name is
  // passed whole to IsDiscId.
  if (name.find('/') != std::string::npos || !IsDiscId(name.substr(0, 28)))
    throw LookupError("not a cache file name: " + name);
  MakeFolder(folder_);
  const std::string path = folder_ + "/" + name;
  // Being in the same folder keeps the rename within one file system, and the process ID keeps two
  // running players off each other's temporary file.
  const std::string temporary = path + ".new" + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw LookupError("cannot write " + temporary + ": " + std::strerror(errno));
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // The data is flushed before the rename, so that a crash does not leave the final name on a file
  // whose contents never reached the disk.
  const bool whole = written == bytes.size() && ::fsync(fd) == 0;
  // Kept because close may overwrite errno; the error is likewise chosen before unlink runs.
  const int saved = errno;
  ::close(fd);
  if (!whole || ::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = whole ? errno : saved;
    ::unlink(temporary.c_str());
    throw LookupError("cannot write " + path + ": " + std::strerror(error));
  }
}

std::string FileUrl(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const unsigned char c : path) {
    // These bytes stand as they are; others become % and two hex digits. A space, 0x20, gives 2
    // and 0, hence "%20". The loop variable is unsigned so that bytes above 0x7F index kHex
    // correctly.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

}  // namespace lookup
