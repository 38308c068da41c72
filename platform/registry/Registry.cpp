// TRegistry over the hive files. Every call looks at the hive file afresh
// (parsing it again only when it changed), so two copies of a program see
// each other's writes, and every write is one locked change of the file.

#include "registry/Registry.h"

#include <cstdint>
#include <memory>

#include "registry/HiveStore.h"
#include "setup/Setup.h"

namespace {

using registry::Hive;
using registry::HiveValue;

const char* const kMachineRoot = "HKEY_LOCAL_MACHINE";
const char* const kUserRoot = "HKEY_CURRENT_USER";
// Where a machine key this user may not write is kept in the user's hive.
const char* const kVirtualStore = "HKEY_CURRENT_USER\\Software\\Classes\\VirtualStore\\MACHINE";

String Below(const String& parent, const String& path) { return path.empty() ? parent : parent + '\\' + path; }

// A path's parts must be non-empty and hold no control characters, which
// the hive text could not carry.
bool IsValidPath(const String& path) {
  if (path.empty()) return true;
  if (path.front() == '\\' || path.back() == '\\' || path.find("\\\\") != String::npos) return false;
  for (char c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

bool KeyExists(const String& file, const String& key) { return registry::LoadHive(file)->KeyExists(key); }

[[noreturn]] void Fail(const char* what, const String& name) {
  throw ERegistryException(String(what) + " '" + name + "'");
}

}  // namespace

TRegistry::TRegistry() {
  const registry::HiveLocations locations = registry::HiveLocations::FromEnvironment();
  machine_hive_ = locations.machine;
  user_hive_ = locations.user;
  virtual_store_ = locations.virtual_store;
}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(const HKEY& root) {
  if (root == root_) return;
  CloseKey();
  root_ = root;
}

String TRegistry::HiveOf(HKEY root) const { return root == HKEY_LOCAL_MACHINE ? machine_hive_ : user_hive_; }

std::optional<String> TRegistry::PathBelowRoot(const String& key) const {
  String path = key;
  if (!path.empty() && path.front() == '\\') {
    path.erase(0, 1);
  } else if (open_) {
    path = path.empty() ? path_ : Below(path_, path);
  }
  if (!path.empty() && path.back() == '\\') path.pop_back();
  if (!IsValidPath(path)) return std::nullopt;
  return path;
}

bool TRegistry::OpenKey(const String& Key, bool CanCreate) {
  try {
    if (root_ != HKEY_LOCAL_MACHINE && root_ != HKEY_CURRENT_USER) return false;
    const std::optional<String> path = PathBelowRoot(Key);
    if (!path) return false;
    const Location direct{HiveOf(root_), Below(root_ == HKEY_LOCAL_MACHINE ? kMachineRoot : kUserRoot, *path)};
    // The key is opened for writing, so a hive this user may not change
    // refuses it, unless a machine key can go to the user's store.
    if (registry::MayWrite(direct.file)) return Open(*path, direct, std::nullopt, CanCreate);
    if (root_ != HKEY_LOCAL_MACHINE || !virtual_store_ || !registry::MayWrite(user_hive_)) return false;
    return Open(*path, Location{user_hive_, Below(kVirtualStore, *path)}, direct, CanCreate);
  } catch (const std::exception&) {
    return false;
  }
}

bool TRegistry::Open(const String& path, const Location& target, const std::optional<Location>& behind,
                     bool can_create) {
  const bool exists = KeyExists(target.file, target.key) || (behind && KeyExists(behind->file, behind->key));
  if (!exists) {
    if (!can_create) return false;
    const auto create = [&](Hive& hive) { return hive.CreateKey(target.key); };
    if (registry::UpdateHive(target.file, create) != registry::UpdateResult::kDone) return false;
  }
  open_ = true;
  path_ = path;
  current_ = target;
  behind_ = behind;
  return true;
}

void TRegistry::CloseKey() {
  open_ = false;
  path_.clear();
  current_ = Location{};
  behind_.reset();
}

int TRegistry::ReadInteger(const String& Name) {
  if (!open_) Fail("Failed to get data for", Name);
  std::optional<HiveValue> value;
  try {
    for (const std::optional<Location>& where : {std::optional<Location>(current_), behind_}) {
      if (!where) continue;
      const std::shared_ptr<const Hive> hive = registry::LoadHive(where->file);
      if (const HiveValue* found = hive->FindValue(where->key, Name)) {
        value = *found;
        break;
      }
    }
  } catch (const std::exception&) {
    Fail("Failed to get data for", Name);
  }
  if (!value || value->data.size() > 4) Fail("Failed to get data for", Name);
  if (value->type != registry::kTypeDword || value->data.size() != 4) Fail("Invalid data type for", Name);
  return static_cast<int>(registry::DwordOf(value->data));
}

void TRegistry::WriteInteger(const String& Name, int Value) {
  // The exception's text is fixed; the user also hears where and why.
  if (!open_) {
    platform::ReportFailure(platform::FailureCause::SettingsNotStored,
                            "cannot store '" + Name + "': no key is open (" + HiveOf(root_) +
                                (root_ == HKEY_LOCAL_MACHINE && virtual_store_ ? " and " + user_hive_ : String()) +
                                " cannot be written)");
    Fail("Failed to set data for", Name);
  }
  const HiveValue value{Name, registry::kTypeDword, registry::DwordBytes(static_cast<std::uint32_t>(Value))};
  const auto store = [&](Hive& hive) { return hive.SetValue(current_.key, value); };
  const registry::UpdateResult result = registry::UpdateHive(current_.file, store);
  if (result != registry::UpdateResult::kDone) {
    platform::ReportFailure(platform::FailureCause::SettingsNotStored,
                            "cannot store '" + Name + "' in " + current_.file +
                                (result == registry::UpdateResult::kDenied ? ": permission denied"
                                                                           : ": the file cannot be read or written"));
    Fail("Failed to set data for", Name);
  }
}
