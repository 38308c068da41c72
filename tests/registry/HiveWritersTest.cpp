// Several processes writing one hive: nothing is lost, the last write of a
// value wins, and a writer killed at any moment leaves a whole file. Each
// writer closes its key after each round, which is when its values go to
// the file.

#include <gmock/gmock.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "TempHives.h"
#include "registry/HiveStore.h"
#include "registry/Registry.h"

namespace {

using HiveWritersTest = TempHives;

// Runs `body` in a child process; the child ends with 0 when it returns
// true, 1 when it returns false or raises.
template <class Body>
pid_t Spawn(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    bool ok = false;
    try {
      ok = body();
    } catch (...) {
    }
    ::_exit(ok ? 0 : 1);
  }
  return pid;
}

std::string Name(const char* prefix, int index) { return prefix + std::to_string(index); }

TEST_F(HiveWritersTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kRounds = 60;
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  pid_t writers[2];
  for (int writer = 0; writer < 2; ++writer) {
    writers[writer] = Spawn([&] {
      ::close(start[1]);
      char go;
      if (::read(start[0], &go, 1) != 0) return false;  // released when the pipe closes
      TRegistry registry;
      registry.RootKey = HKEY_LOCAL_MACHINE;
      if (!registry.OpenKey(kFormKey, true)) return false;
      for (int round = 0; round < kRounds; ++round) {
        registry.WriteInteger(Name(writer == 0 ? "A" : "B", round), round);
        registry.WriteInteger("Left", writer * 1000 + round);
        registry.CloseKey();
        if (!registry.OpenKey(kFormKey, false)) return false;
      }
      return true;
    });
    ASSERT_GT(writers[writer], 0);
  }
  ::close(start[0]);
  ::close(start[1]);
  EXPECT_EQ(WaitFor(writers[0]), 0);
  EXPECT_EQ(WaitFor(writers[1]), 0);

  TRegistry registry;
  registry.RootKey = HKEY_LOCAL_MACHINE;
  ASSERT_TRUE(registry.OpenKey(kFormKey, false));
  for (int round = 0; round < kRounds; ++round) {
    EXPECT_EQ(registry.ReadInteger(Name("A", round)), round);
    EXPECT_EQ(registry.ReadInteger(Name("B", round)), round);
  }
  // Whichever wrote last, its final value is the one kept.
  EXPECT_THAT(registry.ReadInteger("Left"), testing::AnyOf(kRounds - 1, 1000 + kRounds - 1));
}

TEST_F(HiveWritersTest, AWriterThatNeverPausesDoesNotShutOutTheOthers) {
  // One process rewrites the hive without pause, far longer than a writer may
  // wait for the lock; every write of this one must still get its turn while
  // the other goes on (a write shut out past the lock wait raises). A large
  // value keeps the busy writer inside the lock nearly all the time.
  registry::Hive hive;
  hive.SetValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\Big", registry::HiveValue{"Blob", 0xb, registry::Bytes(200000, 0x5a)});
  WriteFile(MachineHive(), registry::FormatHive(hive));
  int stop[2];
  ASSERT_EQ(::pipe(stop), 0);
  int wrote[2];  // the busy writer's first write is done
  ASSERT_EQ(::pipe(wrote), 0);
  const pid_t busy = Spawn([&] {
    ::close(stop[1]);
    ::close(wrote[0]);
    TRegistry registry;
    registry.RootKey = HKEY_LOCAL_MACHINE;
    if (!registry.OpenKey(kFormKey, true)) return false;
    const auto give_up = std::chrono::steady_clock::now() + 15 * registry::kLockWait;
    for (int round = 0; std::chrono::steady_clock::now() < give_up; ++round) {
      registry.WriteInteger("Busy", round);
      registry.CloseKey();
      if (round == 0 && (::write(wrote[1], "w", 1) != 1 || ::close(wrote[1]) != 0)) return false;
      if (!registry.OpenKey(kFormKey, false)) return false;
      pollfd stopped{stop[0], POLLIN, 0};
      if (::poll(&stopped, 1, 0) != 0) return true;  // the pipe closed
    }
    return false;  // never stopped: the other writes only got through after it
  });
  ASSERT_GT(busy, 0);
  ::close(stop[0]);
  ::close(wrote[1]);
  pollfd under_way{wrote[0], POLLIN, 0};
  const bool busy_writing = ::poll(&under_way, 1, 10000) == 1;
  ::close(wrote[0]);
  if (!busy_writing) ::close(stop[1]);
  ASSERT_TRUE(busy_writing) << "the busy writer never wrote";

  TRegistry registry;
  registry.RootKey = HKEY_LOCAL_MACHINE;
  ASSERT_TRUE(registry.OpenKey(kFormKey, true));
  for (int round = 0; round < 10; ++round) {
    registry.WriteInteger(Name("Mine", round), round);
    registry.CloseKey();
    ASSERT_TRUE(registry.OpenKey(kFormKey, false));
  }
  ::close(stop[1]);
  EXPECT_EQ(WaitFor(busy), 0) << "the writes only got through once the busy writer gave up";
  EXPECT_TRUE(reported.empty()) << reported[0].reason;
  for (int round = 0; round < 10; ++round) EXPECT_EQ(registry.ReadInteger(Name("Mine", round)), round);
}

TEST_F(HiveWritersTest, AWriterKilledAtAnyMomentLeavesAWholeHive) {
  // A large value makes every write long enough to be caught in the middle.
  registry::Hive hive;
  const registry::Bytes big(40000, 0x5a);
  hive.SetValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\Big", registry::HiveValue{"Blob", 0xb, big});
  WriteFile(MachineHive(), registry::FormatHive(hive));
  // Kills are spread over a few writes' time, however fast this machine is.
  const auto began = std::chrono::steady_clock::now();
  {
    TRegistry registry;
    registry.RootKey = HKEY_LOCAL_MACHINE;
    ASSERT_TRUE(registry.OpenKey("SOFTWARE\\Big", false));
    for (int i = 0; i < 3; ++i) {
      registry.WriteInteger("Timing", i);
      registry.CloseKey();
      ASSERT_TRUE(registry.OpenKey("SOFTWARE\\Big", false));
    }
  }
  const auto one_write = (std::chrono::steady_clock::now() - began) / 3;

  int written = 0;  // values V0 .. V(written-1) are in the hive
  for (int kill = 0; kill < 16; ++kill) {
    SCOPED_TRACE(kill);
    const pid_t writer = Spawn([written] {
      TRegistry registry;
      registry.RootKey = HKEY_LOCAL_MACHINE;
      if (!registry.OpenKey(kFormKey, true)) return false;
      for (int next = written;; ++next) {
        registry.WriteInteger(Name("V", next), next);
        registry.CloseKey();
        if (!registry.OpenKey(kFormKey, false)) return false;
      }
    });
    ASSERT_GT(writer, 0);
    std::this_thread::sleep_for(one_write * (3 + kill % 8) / 2);
    ::kill(writer, SIGKILL);
    ASSERT_EQ(WaitFor(writer), 128 + SIGKILL);

    registry::Hive after;
    ASSERT_NO_THROW(after = *Hives().Load(MachineHive()));
    const std::optional<registry::HiveValue> blob = after.FindValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\Big", "Blob");
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->data, big);
    // Every value written before the last one kept is still there.
    int kept = 0;
    while (after.FindValue("HKEY_LOCAL_MACHINE\\" + std::string(kFormKey), Name("V", kept))) ++kept;
    EXPECT_GE(kept, written);
    EXPECT_FALSE(after.FindValue("HKEY_LOCAL_MACHINE\\" + std::string(kFormKey), Name("V", kept + 1)));
    written = kept;
  }
  EXPECT_GT(written, 0);

  // The lock died with the writer: the next one goes through.
  TRegistry registry;
  registry.RootKey = HKEY_LOCAL_MACHINE;
  ASSERT_TRUE(registry.OpenKey(kFormKey, true));
  registry.WriteInteger("Left", 1);
  registry.CloseKey();
  EXPECT_TRUE(reported.empty()) << reported[0].reason;
  EXPECT_THAT(ReadFile(MachineHive()), testing::HasSubstr("\"Left\"=dword:00000001"));
}

}  // namespace
