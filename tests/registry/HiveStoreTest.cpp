// The hive files on disk against other processes, other users and hostile
// files: a lock held elsewhere costs a bounded wait, the lock and the
// temporary file are the owner's alone, a symlinked hive stays a link, an
// oversized or special file is refused without being read or changed, and
// an unchanged hive is parsed once however many calls read it.
//
// Writes reach the file when their key is closed; a failure then is told
// through the setup's failure channel.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>

#include "TempHives.h"
#include "registry/HiveStore.h"
#include "registry/Registry.h"

using testing::HasSubstr;

namespace {

using HiveStoreTest = TempHives;
using Clock = std::chrono::steady_clock;

const std::string kMachineForm = "HKEY_LOCAL_MACHINE\\SOFTWARE\\CD Quorvane 1.0\\Form";

bool SetLeft(registry::Hive& hive, std::uint32_t left) {
  return hive.SetValue(kMachineForm, registry::HiveValue{"Left", registry::kTypeDword, registry::DwordBytes(left)});
}

// Moves the file's modification time well into the past, as for a hive
// written in an earlier session.
void Age(const std::string& path) {
  const timespec times[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return 0;
  return status.st_mode;
}

TEST_F(HiveStoreTest, ALockHeldElsewhereCostsABoundedWaitAndAFailure) {
  const std::string hive = std::string(kHeader) + kFormSection + "\"Left\"=dword:00000001\n";
  WriteFile(MachineHive(), hive);
  TRegistry registry;
  registry.RootKey = HKEY_LOCAL_MACHINE;
  ASSERT_TRUE(registry.OpenKey(kFormKey, true));

  // Another process of this user holds the lock until it is killed.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    const int fd = ::open((MachineHive() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const bool held = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
    if (::write(ready[1], held ? "y" : "n", 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  const std::shared_ptr<void> kill_holder(nullptr, [holder](void*) {
    ::kill(holder, SIGKILL);
    WaitFor(holder);
  });
  char held = 0;
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  ASSERT_EQ(held, 'y');

  const Clock::time_point began = Clock::now();
  EXPECT_EQ(Hives().Update(MachineHive(), [](registry::Hive& h) { return SetLeft(h, 2); }),
            registry::UpdateResult::kFailed);
  EXPECT_THROW(registry.WriteInteger("Left", 3), ERegistryException);
  EXPECT_FALSE(registry.OpenKey("\\SOFTWARE\\New Key", true));
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  EXPECT_GE(seconds, 3 * 1.5);  // each waited its time...
  EXPECT_LT(seconds, 3 * 3.0);  // ...and no longer
  EXPECT_EQ(ReadFile(MachineHive()), hive);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].reason, "cannot store 'Left' in " + MachineHive() + ": the file cannot be read or written");
  EXPECT_EQ(registry.ReadInteger("Left"), 1);  // reading needs no lock

  ::kill(holder, SIGKILL);
  ::close(ready[0]);
  ::close(ready[1]);
  registry.WriteInteger("Left", 4);
  registry.CloseKey();
  EXPECT_THAT(ReadFile(MachineHive()), HasSubstr("\"Left\"=dword:00000004"));
  EXPECT_EQ(reported.size(), 1u);
}

TEST_F(HiveStoreTest, TheLockIsTheOwnersAloneAndNeverFollowsALink) {
  ::umask(022);
  TRegistry registry;
  registry.RootKey = HKEY_LOCAL_MACHINE;
  ASSERT_TRUE(registry.OpenKey(kFormKey, true));
  EXPECT_EQ(ModeOf(MachineHive() + ".lock") & 0777, 0600u);
  EXPECT_EQ(ModeOf(MachineHive()) & 0777, 0644u);  // the hive itself keeps the usual mode

  // Another user cannot open the lock, so cannot hold it either.
  const std::string lock = MachineHive() + ".lock";
  const std::optional<std::string> failures = RunAsOtherUser([&lock] {
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string();
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return std::string(locked ? "another user took the lock" : "another user opened the lock");
  });
  if (failures) {
    EXPECT_EQ(*failures, "");
  }

  // A link or a FIFO where the lock goes fails the write at once.
  WriteFile(Path("elsewhere"), "untouched");
  ::unlink(lock.c_str());
  ASSERT_EQ(::symlink(Path("elsewhere").c_str(), lock.c_str()), 0);
  EXPECT_THROW(registry.WriteInteger("Left", 1), ERegistryException);
  EXPECT_EQ(ReadFile(Path("elsewhere")), "untouched");
  ::unlink(lock.c_str());
  ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
  const Clock::time_point began = Clock::now();
  EXPECT_THROW(registry.WriteInteger("Left", 1), ERegistryException);
  EXPECT_LT(Clock::now() - began, std::chrono::seconds(1));
}

// A failure found only when the values go to the file is told to the user:
// closing raises nothing.
TEST_F(HiveStoreTest, AStoreThatFailsAtTheCloseIsTold) {
  TRegistry registry;
  registry.RootKey = HKEY_LOCAL_MACHINE;
  ASSERT_TRUE(registry.OpenKey(kFormKey, true));
  registry.WriteInteger("Left", 1);
  registry.WriteInteger("Top", 2);
  // The temporary file cannot be made: a folder stands where it goes.
  ASSERT_EQ(::mkdir((MachineHive() + ".tmp").c_str(), 0755), 0);
  const std::string before = ReadFile(MachineHive());
  EXPECT_NO_THROW(registry.CloseKey());
  EXPECT_EQ(ReadFile(MachineHive()), before);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].cause, platform::FailureCause::SettingsNotStored);
  EXPECT_EQ(reported[0].reason, "cannot store 'Left', 'Top' in " + MachineHive() + ": the file cannot be read or written");
  ::rmdir((MachineHive() + ".tmp").c_str());
}

TEST_F(HiveStoreTest, TheTemporaryFileIsNeverReadableByOthers) {
  ::umask(0);
  WriteFile(MachineHive(), std::string(kHeader) + kFormSection);
  ASSERT_EQ(::chmod(MachineHive().c_str(), 0600), 0);
  const std::string temp = MachineHive() + ".tmp";
  // A stale temporary, even a link to someone's file, is removed, not followed.
  WriteFile(Path("victim"), "keep");
  ASSERT_EQ(::symlink(Path("victim").c_str(), temp.c_str()), 0);

  // Each write is watched from a second process: whenever the temporary
  // exists, it must be the owner's alone.
  registry::Hive big;
  big.SetValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\Big", registry::HiveValue{"Blob", 3, registry::Bytes(400000, 7)});
  WriteFile(MachineHive(), registry::FormatHive(big));
  const pid_t watcher = ::fork();
  if (watcher == 0) {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(2);
    bool seen = false;
    while (Clock::now() < end) {
      struct stat status {};
      if (::lstat(temp.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        seen = true;
        if ((status.st_mode & 077) != 0) ::_exit(2);
      }
    }
    ::_exit(seen ? 0 : 3);
  }
  for (int i = 0; i < 40; ++i) {
    Hives().Update(MachineHive(), [i](registry::Hive& h) { return SetLeft(h, static_cast<std::uint32_t>(i)); });
  }
  const int watched = WaitFor(watcher);
  EXPECT_NE(watched, 2) << "the temporary was readable by others";
  EXPECT_EQ(ModeOf(MachineHive()) & 0777, 0600u);
  EXPECT_EQ(ReadFile(Path("victim")), "keep");
  EXPECT_EQ(ModeOf(temp), 0u) << "a temporary was left behind";
}

TEST_F(HiveStoreTest, ASymlinkedHiveStaysALinkAndItsTargetChanges) {
  const std::string target = Path("real.reg");
  WriteFile(target, std::string(kHeader) + kFormSection + "\"Left\"=dword:00000001\n");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(::symlink("real.reg", MachineHive().c_str()), 0);  // relative, as people make them

  TRegistry registry;
  registry.RootKey = HKEY_LOCAL_MACHINE;
  ASSERT_TRUE(registry.OpenKey(kFormKey, true));
  registry.WriteInteger("Left", 7);
  registry.CloseKey();
  EXPECT_TRUE(S_ISLNK(ModeOf(MachineHive())));
  EXPECT_THAT(ReadFile(target), HasSubstr("\"Left\"=dword:00000007"));
  EXPECT_EQ(ModeOf(target) & 0777, 0640u);
  ASSERT_TRUE(registry.OpenKey(kFormKey, false));
  EXPECT_EQ(registry.ReadInteger("Left"), 7);
}

TEST_F(HiveStoreTest, AnOversizedOrSpecialHiveIsRefusedAndLeftAlone) {
  // One byte over the cap of blank lines; once this took minutes and gigabytes.
  const std::string huge = std::string(kHeader) + std::string(registry::kMaxHiveBytes, '\n');
  WriteFile(MachineHive(), huge);
  const Clock::time_point began = Clock::now();
  try {
    Hives().Load(MachineHive());
    ADD_FAILURE() << "an oversized hive was read";
  } catch (const registry::HiveError& error) {
    EXPECT_THAT(error.what(), HasSubstr("too large"));
    EXPECT_THAT(error.what(), HasSubstr(MachineHive()));
  }
  TRegistry registry;
  registry.RootKey = HKEY_LOCAL_MACHINE;
  EXPECT_FALSE(registry.OpenKey(kFormKey, true));
  EXPECT_LT(Clock::now() - began, std::chrono::seconds(2));
  struct stat status {};
  ASSERT_EQ(::stat(MachineHive().c_str(), &status), 0);
  EXPECT_EQ(static_cast<std::size_t>(status.st_size), huge.size());

  // A FIFO never blocks the reader, and is not replaced by a file.
  ::unlink(MachineHive().c_str());
  ASSERT_EQ(::mkfifo(MachineHive().c_str(), 0600), 0);
  EXPECT_THROW(Hives().Load(MachineHive()), registry::HiveError);
  EXPECT_FALSE(registry.OpenKey(kFormKey, true));
  EXPECT_TRUE(S_ISFIFO(ModeOf(MachineHive())));
}

TEST_F(HiveStoreTest, AnUnchangedHiveIsParsedOncePerStartUp) {
  std::string text = kHeader;
  for (int key = 0; key < 2000; ++key) text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Maker " + std::to_string(key) + "]\n\n";
  text += std::string(kFormSection) + "\"Left\"=dword:00000010\n\"Top\"=dword:00000020\n";
  WriteFile(MachineHive(), text);
  Age(MachineHive());

  // What the main window does when it opens: every call is served by the
  // one parse the store keeps, which a later load hands out again.
  const std::shared_ptr<const registry::Hive> parsed = Hives().Load(MachineHive());
  TRegistry registry;
  registry.RootKey = HKEY_LOCAL_MACHINE;
  ASSERT_TRUE(registry.OpenKey(kFormKey, true));
  EXPECT_EQ(registry.ReadInteger("Left"), 16);
  EXPECT_EQ(registry.ReadInteger("Top"), 32);
  EXPECT_EQ(Hives().Load(MachineHive()), parsed);

  // A change by another process is still seen at the next read.
  const pid_t writer = ::fork();
  if (writer == 0) {
    TRegistry other;
    other.RootKey = HKEY_LOCAL_MACHINE;
    other.OpenKey(kFormKey, false);
    other.WriteInteger("Left", 99);
    other.CloseKey();
    ::_exit(0);
  }
  ASSERT_EQ(WaitFor(writer), 0);
  EXPECT_EQ(registry.ReadInteger("Left"), 99);
  EXPECT_NE(Hives().Load(MachineHive()), parsed);

  // So is one written in place, at once and at the same size, as some
  // editors do.
  std::string edited = ReadFile(MachineHive());
  edited.replace(edited.find("dword:00000063"), 14, "dword:00000064");
  registry.ReadInteger("Left");
  WriteFile(MachineHive(), edited);
  EXPECT_EQ(registry.ReadInteger("Left"), 100);
}

}  // namespace

namespace {

// Folders made in the user's home are the user's alone, whatever the umask;
// those made elsewhere (a machine hive's) follow it, for others to read.
TEST_F(HiveStoreTest, FoldersMadeInTheHomeAreTheUsersAlone) {
  const std::string home = Path("home");
  ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
  UseHome(home);
  const mode_t saved_umask = ::umask(022);
  const auto set = [](registry::Hive& h) { return SetLeft(h, 1); };
  const auto in_home = Hives().Update(home + "/.config/quorvane/user.reg", set);
  const auto elsewhere = Hives().Update(Path("var/lib/quorvane/machine.reg"), set);
  ::umask(saved_umask);
  ASSERT_EQ(in_home, registry::UpdateResult::kDone);
  ASSERT_EQ(elsewhere, registry::UpdateResult::kDone);
  EXPECT_EQ(ModeOf(home + "/.config") & 0777, 0700u);
  EXPECT_EQ(ModeOf(home + "/.config/quorvane") & 0777, 0700u);
  EXPECT_EQ(ModeOf(home) & 0777, 0755u) << "a folder that was there is left as it is";
  EXPECT_EQ(ModeOf(Path("var/lib/quorvane")) & 0777, 0755u);
}

}  // namespace
