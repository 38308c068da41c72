/*
 * Splits a name into components and follows them through the folders on disk, from one starting
 * place after another, until a walk succeeds. A walk tries each component's exact spelling first
 * and lists the folder only when that is missing. A missing component ends one walk and lets the
 * next place be tried, while an ambiguous one throws at once. Nothing is kept between calls.
 */
#include "drives/ImagePaths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "drives/Drive.h"

namespace drives {
namespace {

[[noreturn]] void BadImage(const std::string& what) {
  throw DriveError(DriveFault::BadImage, "bad disc image: " + what);
}

bool Exists(const std::string& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0;
}

// Folds only A-Z by hand, so the locale has no say and bytes from 0x80 up must match exactly:
// 'TRACK.WAV' equals 'track.wav', but a UTF-8 'É' does not equal 'é'. The sizes are compared first
// because std::equal reads as many chars of `b` as `a` has.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The entries of `folder` whose names equal `name` ignoring case.
std::vector<std::string> CaseMatches(const std::string& folder, const std::string& name) {
  std::vector<std::string> matches;
  DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
  // A folder that cannot be opened counts as one without a match, so the name ends up reported as
  // missing.
  if (dir == nullptr) return matches;
  while (const dirent* entry = ::readdir(dir)) {
    if (SameIgnoringCase(entry->d_name, name)) matches.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  // readdir promises no order; sorting keeps the list in the refusal stable.
  std::sort(matches.begin(), matches.end());
  return matches;
}

// Empty components are dropped, so leading, doubled and trailing separators leave no trace:
// '/Music//01.wav' gives Music and 01.wav.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// `parts` followed from `base`, each component as written or else its one
// match ignoring case. Nothing when a component is missing.
std::optional<std::string> Walk(const std::string& base, const std::vector<std::string>& parts,
                                const std::string& name) {
  // An empty base stands for the root: the first step adds '/' and the part.
  std::string path = base;
  for (const std::string& part : parts) {
    if (part == ".") continue;
    const std::string exact = path + "/" + part;
    if (part == ".." || Exists(exact)) {
      path = exact;
      continue;
    }
    const std::vector<std::string> matches = CaseMatches(path, part);
    if (matches.empty()) return std::nullopt;
    if (matches.size() > 1) {
      std::string list;
      for (const std::string& match : matches) list += (list.empty() ? "'" : ", '") + match + "'";
      BadImage("'" + name + "' could be any of " + list + " in '" + (path.empty() ? "/" : path) +
               "' (they differ only in letter case)");
    }
    path += "/" + matches.front();
  }
  return path;
}

}  // namespace

std::string FindImageFile(const std::string& sheet_folder, const std::string& name) {
  const bool unix_absolute = !name.empty() && (name.front() == '/' || name.front() == '\\');
  const bool drive_letter = name.size() >= 2 && name[1] == ':' &&
                            ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  const std::vector<std::string> parts = Components(drive_letter ? name.substr(2) : name);
  // Names such as '', '/' or 'D:' end here, which also keeps parts.back() below valid.
  if (parts.empty()) BadImage("FILE '" + name + "' names no file");
  const std::string beside = sheet_folder.empty() ? "." : sheet_folder;

  struct Place {
    std::string base;
    std::vector<std::string> parts;
  };
  // 'D:/Music/01.flac' yields one place, 01.flac beside the sheet; '/home/a/01.wav' yields two,
  // the path from the root and then 01.wav beside the sheet.
  std::vector<Place> places;
  // A drive letter names a disk of another machine: only its file's name
  // means anything here.
  if (!drive_letter) places.push_back({unix_absolute ? "" : beside, parts});
  if (drive_letter || parts.size() > 1) places.push_back({beside, {parts.back()}});

  std::vector<std::string> tried;
  for (const Place& place : places) {
    if (std::optional<std::string> found = Walk(place.base, place.parts, name)) return *found;
    std::string written = place.base;
    for (const std::string& part : place.parts) written += "/" + part;
    tried.push_back(written);
  }
  if (tried.size() == 1) BadImage("'" + tried.front() + "' is missing");
  std::string list;
  for (const std::string& path : tried) list += (list.empty() ? "'" : ", '") + path + "'";
  BadImage("'" + name + "' is missing (tried " + list + ")");
}

}  // namespace drives
