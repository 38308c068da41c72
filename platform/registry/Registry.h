#pragma once
// The registry accessor: keys and values under two roots, each kept in its
// own hive file, which the installed setup's hive store names.
//
//   TRegistry* r = new TRegistry;
//   r->RootKey = HKEY_LOCAL_MACHINE;
//   r->OpenKey("SOFTWARE\\Maker\\App", true);
//   r->WriteInteger("Left", 300);
//
// Writes to the open key are checked at once (a key that is not open, a
// hive this user may not change or that cannot be read, its lock held
// elsewhere beyond the bounded wait: each fails the write) and reach the
// file together, as one locked change of it, when the key is closed: by
// CloseKey, opening another key, changing the root, or freeing the
// accessor. A failure then (a full disk, say) is told to the user through
// the setup's warning and failure channels, as nothing is left to raise it
// to. Machine-wide keys
// this user may not write are kept in the user's hive under
// Software\Classes\VirtualStore\MACHINE (unless the store is turned off);
// values found there are read in preference to the machine's.

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "sysutils/Property.h"
#include "sysutils/SysUtils.h"

namespace registry { class HiveStore; }

// The two roots a key path can start from.
enum HKEY { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

class TRegistry {
 public:
  // No key is open; the root is HKEY_CURRENT_USER. The hives are those of
  // the installed setup (std::logic_error when it names none).
  TRegistry();
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // Changing the root closes the current key.
  HKEY GetRootKey() const { return root_; }
  void SetRootKey(const HKEY& root);
  Property<TRegistry, HKEY, &TRegistry::GetRootKey, &TRegistry::SetRootKey> RootKey{this};

  // Opens the key for reading and writing and makes it the current key,
  // creating it when it is missing and CanCreate is set. A path starting
  // with '\' is taken from the root, any other from the current key (or the
  // root when none is open). Answers false, and raises nothing, when the key
  // is missing, may not be written, or its hive cannot be read; the current
  // key is then unchanged.
  bool OpenKey(const String& Key, bool CanCreate);
  // Writes the values written since the key was opened to its hive, and
  // forgets the key. Raises nothing.
  void CloseKey();

  // A REG_DWORD of the current key. Raises ERegistryException:
  // "Failed to get data for 'Name'" when there is no key open, the value is
  //   missing, holds more than 4 bytes, or the hive cannot be read;
  // "Invalid data type for 'Name'" when it holds another type.
  int ReadInteger(const String& Name);
  // Stores a REG_DWORD in the current key. Raises ERegistryException
  // "Failed to set data for 'Name'" when no key is open, or its hive may not
  // be changed, cannot be read or stays locked elsewhere.
  void WriteInteger(const String& Name, int Value);

 private:
  // A key in one hive file: the file and the key's full path with its root.
  struct Location {
    String file;
    String key;
  };

  String HiveOf(HKEY root) const;
  std::optional<String> PathBelowRoot(const String& key) const;
  bool Open(const String& path, const Location& target, const std::optional<Location>& behind,
            bool can_create);
  bool KeyExists(const Location& where) const;
  void StoreFailed(const String& names, const String& why) const;
  void WritePending();

  HKEY root_ = HKEY_CURRENT_USER;
  std::shared_ptr<registry::HiveStore> hives_;

  bool open_ = false;
  String path_;                      // the current key below its root
  Location current_;                 // where its values are read and written
  std::optional<Location> behind_;   // the machine key behind a redirected one
  // Values written to the current key and not yet in its file, in the
  // order of their first write.
  std::vector<std::pair<String, int>> pending_;
};
