#pragma once
// The fault a drive command fails with, for tests that expect it to fail.

#include <functional>
#include <optional>

#include "drives/Drive.h"

namespace drives_test {

// Null when the command did not fail, so that EXPECT_EQ shows it did not.
inline std::optional<drives::DriveFault> FaultOf(const std::function<void()>& command) {
  try {
    command();
  } catch (const drives::DriveError& error) {
    return error.Fault();
  }
  return std::nullopt;
}

}  // namespace drives_test
