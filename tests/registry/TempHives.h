#pragma once
// A fixture that installs a setup whose hive store points both hives at
// files in a fresh folder of its own, with the per-user store on, and
// helpers for reading and writing them. The setup's warnings and failures
// are kept.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "registry/HiveStore.h"
#include "setup/Setup.h"

class TempHives : public ::testing::Test {
 protected:
  static constexpr const char* kFormKey = "SOFTWARE\\CD Quorvane 1.0\\Form";
  static constexpr const char* kHeader = "Windows Registry Editor Version 5.00\n\n";
  static constexpr const char* kFormSection = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\CD Quorvane 1.0\\Form]\n";

  void SetUp() override;
  void TearDown() override;

  std::string Path(const std::string& name) const { return *folder_ / name; }
  std::string MachineHive() const { return Path("machine.reg"); }
  std::string UserHive() const { return Path("user.reg"); }
  // A hive path no one can write, root included: its folder is a file.
  std::string UnwritablePath();

  // Both hives in the fixture's folder, the store on.
  void UseOwnHives();
  // Each installs a setup with a fresh hive store that differs as named.
  void UseMachineHive(const std::string& path);
  void UseUserHive(const std::string& path);
  void TurnVirtualStoreOff();
  void UseHome(const std::string& path);

  // The installed setup's hive store.
  registry::HiveStore& Hives() { return *setup_->Get().hives; }

  std::vector<std::string> warnings;
  std::vector<platform::Failure> reported;  // failures told to the user

  static void WriteFile(const std::string& path, const std::string& text);
  // The file's bytes, or "<missing>".
  static std::string ReadFile(const std::string& path);

 private:
  void Install();

  std::optional<test_support::TempFolder> folder_;
  registry::HiveLocations locations_;
  std::optional<platform::SetupScope> setup_;
};

// Runs `body` in a child process as a user without privileges (root drops
// to nobody there), so that file permissions apply to it. Answers what the
// body reported: empty when all went well; nothing when root's privileges
// cannot be dropped here.
std::optional<std::string> RunAsOtherUser(const std::function<std::string()>& body);

// Waits for a child process; answers its exit code, or 128 + the signal.
int WaitFor(int pid);
