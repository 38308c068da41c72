#pragma once
// Lookups kept per disc ID in a folder of their own (by default
// $XDG_CACHE_HOME/quorvane): one JSON file of what was found, or that the
// disc is unknown and when it was asked, and the front cover beside it.
// Everything read back is checked like a web answer; a file that does not
// read is as good as none, and is replaced by the next answer. Files are
// written whole (a temporary file renamed over the old one), never through
// a symbolic link.

#include <chrono>
#include <optional>
#include <string>

#include "lookup/DiscTitles.h"

namespace lookup {

// How long "unknown disc" is believed before the service is asked again.
constexpr std::chrono::seconds kUnknownKeptFor{24 * 60 * 60};

struct CachedDisc {
  bool known = false;
  DiscTitles titles;        // when known; cover_url set when the cover is kept
  std::string release_id;   // when known
  bool cover_settled = false;  // the cover was fetched, or the service has none
};

class LookupCache {
 public:
  explicit LookupCache(std::string folder) : folder_(std::move(folder)) {}

  // What is kept for `disc_id`, or nullopt when nothing usable is: no file,
  // a file that does not read, or an unknown disc asked more than
  // kUnknownKeptFor before `now`.
  std::optional<CachedDisc> Read(const std::string& disc_id, std::chrono::system_clock::time_point now) const;

  // Each throws LookupError when the folder or file cannot be written.
  void WriteUnknown(const std::string& disc_id, std::chrono::system_clock::time_point now) const;
  void WriteKnown(const std::string& disc_id, const CachedDisc& disc) const;
  // Keeps `image` (of media type `type`) as the disc's cover and returns its
  // file:// address.
  std::string WriteCover(const std::string& disc_id, const std::string& type, const std::string& image) const;

  const std::string& Folder() const { return folder_; }

 private:
  void WriteFile(const std::string& name, const std::string& bytes) const;
  std::string folder_;
};

// The file:// address of an absolute path, its bytes escaped as addresses
// need.
std::string FileUrl(const std::string& path);

}  // namespace lookup
