#pragma once
// Collects what the platform writes to its warning channel, for a test that
// installs no other setup: while a WarningLog lives, the installed setup is
// one that names only a warning sink and a failure sink.

#include <mutex>
#include <string>
#include <vector>

#include "setup/Setup.h"

namespace test_support {

class WarningLog {
 public:
  WarningLog() : scope_(MakeSetup()) {}

  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // The failures reported with their cause.
  std::vector<platform::Failure> Failures() const {
    std::lock_guard lock(mutex_);
    return failures_;
  }
  std::string Text() const {
    std::string text;
    for (const std::string& line : Lines()) text += line + "\n";
    return text;
  }

 private:
  platform::Setup MakeSetup() {
    platform::Setup setup;
    setup.warn = [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    };
    setup.failures = [this](const platform::Failure& failure) {
      std::lock_guard lock(mutex_);
      failures_.push_back(failure);
    };
    return setup;
  }

  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<platform::Failure> failures_;
  platform::SetupScope scope_;
};

}  // namespace test_support
