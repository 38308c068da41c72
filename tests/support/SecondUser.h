#pragma once
// A second local user for tests of what another person on the machine can
// do: made with useradd when the test starts and removed with userdel when
// it ends. Only root can make one; Available() says whether it exists.

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace test_support {

class SecondUser {
 public:
  SecondUser() {
    if (::geteuid() != 0) return;
    static std::atomic<int> made{0};
    name_ = "qvtest" + std::to_string(::getpid()) + "x" + std::to_string(made++);
    const std::string add = "useradd --system --no-create-home --shell /usr/sbin/nologin " + name_ + " >/dev/null 2>&1";
    if (std::system(add.c_str()) != 0) {
      name_.clear();
      return;
    }
    if (const passwd* entry = ::getpwnam(name_.c_str())) uid_ = entry->pw_uid;
  }
  ~SecondUser() {
    if (name_.empty()) return;
    const std::string remove = "userdel " + name_ + " >/dev/null 2>&1";
    if (std::system(remove.c_str()) != 0) {
      // Nothing more to do: the account only lingers in /etc/passwd.
    }
  }
  SecondUser(const SecondUser&) = delete;
  SecondUser& operator=(const SecondUser&) = delete;

  bool Available() const { return !name_.empty() && uid_ != 0; }
  const std::string& Name() const { return name_; }
  uid_t Uid() const { return uid_; }
  // Why Available() is false, for GTEST_SKIP.
  static const char* WhyNot() { return "needs root to make a second user with useradd"; }

 private:
  std::string name_;
  uid_t uid_ = 0;
};

}  // namespace test_support
