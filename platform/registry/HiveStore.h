#pragma once
// Hive files on disk: where they are, reading them, and changing them so
// that concurrent writers never lose each other's changes and a writer
// killed at any moment leaves either the old file or the new one.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "registry/HiveFile.h"

namespace registry {

// Where the two hives live, read from the environment when an accessor is
// created:
//   QUORVANE_MACHINE_HIVE   default /var/lib/quorvane/machine.reg
//   QUORVANE_USER_HIVE      default $XDG_CONFIG_HOME (or ~/.config)/quorvane/user.reg
//   QUORVANE_VIRTUAL_STORE  0 turns the per-user store for machine keys off
struct HiveLocations {
  String machine;
  String user;
  bool virtual_store = true;

  static HiveLocations FromEnvironment();
};

// The largest hive file read: far more than a machine's settings need, and
// small enough that parsing it stays quick.
constexpr std::size_t kMaxHiveBytes = 16 << 20;

// Reads a hive. A file that does not exist is an empty hive; one that is
// not a regular file, is larger than kMaxHiveBytes, or cannot be read or
// parsed throws HiveError and is left as it is. A symlinked hive is read
// through its link.
//
// A hive is parsed again only when its file changed since it was last
// parsed in this process: the file is known by its device, inode, size and
// times, and is kept open so the inode cannot be reused meanwhile. A file
// changed within moments of being parsed is never taken as unchanged, so a
// write in the same clock tick is not missed.
std::shared_ptr<const Hive> LoadHive(const String& path);

// How many hive texts this process has parsed (for tests and benchmarks).
std::uint64_t HiveParses();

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

UpdateResult UpdateHive(const String& path, const std::function<bool(Hive&)>& change);

}  // namespace registry
