#pragma once
// Hive files on disk: where they are, reading them, and changing them so
// that concurrent writers never lose each other's changes and a writer
// killed at any moment leaves either the old file or the new one.

#include <functional>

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

// Reads a hive. A file that does not exist is an empty hive; one that
// cannot be read or parsed throws HiveError.
Hive LoadHive(const String& path);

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
// never written.
UpdateResult UpdateHive(const String& path, const std::function<bool(Hive&)>& change);

}  // namespace registry
