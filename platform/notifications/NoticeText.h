#pragma once
// What a desktop notice says of a failure: a one-line summary, and the
// reason with what to do about it.

#include <string>

#include "setup/Setup.h"

namespace notifications {

struct NoticeText {
  std::string summary;
  std::string body;
  bool operator==(const NoticeText&) const = default;
};

NoticeText TextFor(const platform::Failure& failure);

}  // namespace notifications
