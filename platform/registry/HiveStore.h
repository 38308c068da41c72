#pragma once
// Hive files on disk: where they are, reading them, and changing them so
// that concurrent writers never lose each other's changes and a writer
// killed at any moment leaves either the old file or the new one.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "registry/HiveFile.h"

namespace registry {

// Where the two hives live, as the program's setup names them.
struct HiveLocations {
  String machine;  // the file behind HKEY_LOCAL_MACHINE
  String user;     // the file behind HKEY_CURRENT_USER
  // Whether machine keys this user may not write go to the user's hive.
  bool virtual_store = true;
  // The user's home folder: folders made inside it for a hive are the
  // user's alone. Empty when there is none.
  String home;
};

// The largest hive file read: far more than a machine's settings need, and
// small enough that parsing it stays quick.
constexpr std::size_t kMaxHiveBytes = 16 << 20;

// Whether this user may change the hive, judged without writing: the file
// (when it exists) and the folder it goes in must be writable, or, when its
// folder is missing, the nearest folder that exists. A path running through
// a file that is not a folder can never be written.
bool MayWrite(const String& path);

enum class UpdateResult {
  kDone,    // changed, or already as wanted
  kDenied,  // this user may not write the hive (or create its folder)
  kFailed,  // the hive cannot be parsed, or the disk failed
};

// Applies one change to the hive on disk: under an exclusive lock on
// "<path>.lock" the file is read afresh, `change` edits it (answering
// whether anything changed), and the result replaces the file through a
// synced temporary file and a rename. The hive's folder is created when
// missing and its permissions are kept. A hive that cannot be parsed is
// never written. A symlinked hive stays a link: its target is replaced.
//
// The lock is waited for at most kLockWait, then the update fails: a lock
// held elsewhere must never freeze the caller. The lock file is the
// owner's alone (0600), so no other user can hold it; users the hive itself
// lets write also get write access to it. The temporary file is 0600 until
// it takes the hive's mode just before the rename.
constexpr std::chrono::milliseconds kLockWait{2000};

// The hive files of one setup and the parses of them it keeps. The setup
// that creates it owns it; accessors share it while they live.
class HiveStore {
 public:
  explicit HiveStore(HiveLocations locations);
  ~HiveStore();
  HiveStore(const HiveStore&) = delete;
  HiveStore& operator=(const HiveStore&) = delete;

  const HiveLocations& Locations() const { return locations_; }

  // Reads a hive. A file that does not exist is an empty hive; one that is
  // not a regular file, is larger than kMaxHiveBytes, or cannot be read or
  // parsed throws HiveError and is left as it is. A symlinked hive is read
  // through its link.
  //
  // A hive is parsed again only when its file changed since this store last
  // parsed it: the file is known by its device, inode, size and
  // times, and is kept open so the inode cannot be reused meanwhile. A file
  // changed within moments of being parsed is never taken as unchanged, so a
  // write in the same clock tick is not missed.
  std::shared_ptr<const Hive> Load(const String& path);

  // Applies one change to the hive at `path`, as described above.
  UpdateResult Update(const String& path, const std::function<bool(Hive&)>& change);

  // Whether the hive's lock can be taken now, waiting for it as Update
  // does; it is let go at once. A change to be applied later learns here
  // of a lock held elsewhere. kDone when the hive's folder does not exist
  // yet: nobody can hold its lock.
  UpdateResult ProbeLock(const String& path);

 private:
  struct Parsed;
  HiveLocations locations_;
  std::mutex mutex_;
  std::vector<Parsed> parsed_;
};

}  // namespace registry
