// TRegistry over the hive files. Every read looks at the hive file afresh
// (parsing it again only when it changed), so two copies of a program see
// each other's writes once their keys are closed; the values written to a
// key go to its file together, as one locked change, when it closes.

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

// Why a store failed, for the user.
String Why(registry::UpdateResult result) {
  return result == registry::UpdateResult::kDenied ? "permission denied" : "the file cannot be read or written";
}

[[noreturn]] void Fail(const char* what, const String& name) {
  throw ERegistryException(String(what) + " '" + name + "'");
}

}  // namespace

TRegistry::TRegistry() : hives_(platform::CurrentSetup().hives) {
  if (!hives_) platform::SetupLacks("hives");
}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(const HKEY& root) {
  if (root == root_) return;
  CloseKey();
  root_ = root;
}

String TRegistry::HiveOf(HKEY root) const {
  return root == HKEY_LOCAL_MACHINE ? hives_->Locations().machine : hives_->Locations().user;
}

bool TRegistry::KeyExists(const Location& where) const { return hives_->Load(where.file)->KeyExists(where.key); }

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
  WritePending();
  try {
    if (root_ != HKEY_LOCAL_MACHINE && root_ != HKEY_CURRENT_USER) return false;
    const std::optional<String> path = PathBelowRoot(Key);
    if (!path) return false;
    const Location direct{HiveOf(root_), Below(root_ == HKEY_LOCAL_MACHINE ? kMachineRoot : kUserRoot, *path)};
    // The key is opened for writing, so a hive this user may not change
    // refuses it, unless a machine key can go to the user's store.
    if (registry::MayWrite(direct.file)) return Open(*path, direct, std::nullopt, CanCreate);
    const registry::HiveLocations& hives = hives_->Locations();
    if (root_ != HKEY_LOCAL_MACHINE || !hives.virtual_store || !registry::MayWrite(hives.user)) return false;
    return Open(*path, Location{hives.user, Below(kVirtualStore, *path)}, direct, CanCreate);
  } catch (const std::exception&) {
    return false;
  }
}

bool TRegistry::Open(const String& path, const Location& target, const std::optional<Location>& behind,
                     bool can_create) {
  const bool exists = KeyExists(target) || (behind && KeyExists(*behind));
  if (!exists) {
    if (!can_create) return false;
    const auto create = [&](Hive& hive) { return hive.CreateKey(target.key); };
    if (hives_->Update(target.file, create) != registry::UpdateResult::kDone) return false;
  }
  open_ = true;
  path_ = path;
  current_ = target;
  behind_ = behind;
  return true;
}

void TRegistry::CloseKey() {
  WritePending();
  open_ = false;
  path_.clear();
  current_ = Location{};
  behind_.reset();
}

int TRegistry::ReadInteger(const String& Name) {
  if (!open_) Fail("Failed to get data for", Name);
  for (const auto& [name, written] : pending_) {
    if (registry::SameName(name, Name)) return written;
  }
  std::optional<HiveValue> value;
  try {
    for (const std::optional<Location>& where : {std::optional<Location>(current_), behind_}) {
      if (!where) continue;
      value = hives_->Load(where->file)->FindValue(where->key, Name);
      if (value) break;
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
    const registry::HiveLocations& hives = hives_->Locations();
    platform::ReportFailure(platform::FailureCause::SettingsNotStored,
                            "cannot store '" + Name + "': no key is open (" + HiveOf(root_) +
                                (root_ == HKEY_LOCAL_MACHINE && hives.virtual_store ? " and " + hives.user : String()) +
                                " cannot be written)");
    Fail("Failed to set data for", Name);
  }
  // What can be known before the file is written fails the write itself.
  if (!registry::MayWrite(current_.file)) {
    StoreFailed("'" + Name + "'", Why(registry::UpdateResult::kDenied));
    Fail("Failed to set data for", Name);
  }
  try {
    hives_->Load(current_.file);
  } catch (const std::exception&) {
    StoreFailed("'" + Name + "'", Why(registry::UpdateResult::kFailed));
    Fail("Failed to set data for", Name);
  }
  // A lock held elsewhere would fail the store: it fails the write, after
  // the same bounded wait.
  if (const registry::UpdateResult lock = hives_->ProbeLock(current_.file); lock != registry::UpdateResult::kDone) {
    StoreFailed("'" + Name + "'", Why(lock));
    Fail("Failed to set data for", Name);
  }
  for (auto& [name, written] : pending_) {
    if (registry::SameName(name, Name)) {
      written = Value;
      return;
    }
  }
  pending_.emplace_back(Name, Value);
}

void TRegistry::StoreFailed(const String& names, const String& why) const {
  platform::ReportFailure(platform::FailureCause::SettingsNotStored,
                          "cannot store " + names + " in " + current_.file + ": " + why);
}

void TRegistry::WritePending() {
  if (pending_.empty()) return;
  const auto pending = std::move(pending_);
  pending_.clear();
  try {
    const auto store = [&](Hive& hive) {
      bool changed = false;
      for (const auto& [name, value] : pending) {
        const HiveValue stored{name, registry::kTypeDword, registry::DwordBytes(static_cast<std::uint32_t>(value))};
        changed = hive.SetValue(current_.key, stored) || changed;
      }
      return changed;
    };
    const registry::UpdateResult result = hives_->Update(current_.file, store);
    if (result == registry::UpdateResult::kDone) return;
    String names;
    for (const auto& [name, value] : pending) names += (names.empty() ? "'" : ", '") + name + "'";
    StoreFailed(names, Why(result));
  } catch (const std::exception& error) {
    // Closing a key raises nothing: the accessor is often being freed.
    platform::ReportFailure(platform::FailureCause::SettingsNotStored,
                            "cannot store the values of " + current_.key + ": " + error.what());
  }
}
