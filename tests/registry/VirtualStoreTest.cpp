// Machine keys this user may not write live in the user's own hive, and
// are read from there before the machine's.

#include <gmock/gmock.h>
#include <sys/stat.h>

#include "TempHives.h"
#include "registry/Registry.h"

using testing::HasSubstr;

namespace {

using VirtualStoreTest = TempHives;

// Ends with the newline, so a test can append a value's line and prove that the value stands first
// under this very section.
const char* const kStoreSection =
    "[HKEY_CURRENT_USER\\Software\\Classes\\VirtualStore\\MACHINE\\SOFTWARE\\CD Quorvane 1.0\\Form]\n";

TEST_F(VirtualStoreTest, AMachineKeyThatCannotBeWrittenGoesToTheStore) {
  UseMachineHive(UnwritablePath());
  {
    // The block ends this registry's life before the hive is read again; the second registry below
    // opens the key afresh.
    TRegistry registry;
    registry.RootKey = HKEY_LOCAL_MACHINE;
    ASSERT_TRUE(registry.OpenKey(kFormKey, true));
    // Opening with true is enough to put the section in the user's hive, before any value is
    // written.
    EXPECT_THAT(ReadFile(UserHive()), HasSubstr(kStoreSection));
    registry.WriteInteger("Left", 11);
  }
  // 11 is 0x0000000b, the eight hex digits of a dword line.
  EXPECT_THAT(ReadFile(UserHive()), HasSubstr(std::string(kStoreSection) + "\"Left\"=dword:0000000b\n"));
  TRegistry registry;
  registry.RootKey = HKEY_LOCAL_MACHINE;
  ASSERT_TRUE(registry.OpenKey(kFormKey, false));
  EXPECT_EQ(registry.ReadInteger("Left"), 11);
}

// Collects the checks a child process makes into one report.
struct Report {
  // One line for each failed check, so an empty string means that they all passed.
  std::string failures;
  void Check(bool ok, const std::string& what) {
    if (!ok) failures += what + "\n";
  }
};

class ReadOnlyMachineHive : public TempHives {
 protected:
  // A machine hive others may read but not write, and a user hive in a
  // folder anyone may write.
  void SetUp() override {
    TempHives::SetUp();
    ASSERT_EQ(::mkdir(Path("machine").c_str(), 0755), 0);
    UseMachineHive(Path("machine/machine.reg"));
    machine_text_ = std::string(kHeader) + kFormSection + "\"Left\"=dword:00000064\n\"Top\"=dword:00000032\n";
    // The file has to be written before the modes drop: a folder at 0555 lets no ordinary user
    // create files in it.
    WriteFile(Path("machine/machine.reg"), machine_text_);
    ::chmod(Path("machine/machine.reg").c_str(), 0444);
    ::chmod(Path("machine").c_str(), 0555);
    // mkdir's mode is cut by the umask (0777 under umask 022 gives 0755), hence the chmod that
    // follows.
    ASSERT_EQ(::mkdir(Path("home").c_str(), 0777), 0);
    ::chmod(Path("home").c_str(), 0777);
    UseUserHive(Path("home/user.reg"));
  }
  void TearDown() override {
    // An ordinary user cannot remove entries from a folder at 0555, so the modes are restored
    // before the base class tears down.
    MakeMachineWritable();
    TempHives::TearDown();
  }
  void MakeMachineWritable() {
    ::chmod(Path("machine").c_str(), 0755);
    ::chmod(Path("machine/machine.reg").c_str(), 0644);
  }

  // The machine hive exactly as written, kept to show afterwards that no byte of it changed.
  std::string machine_text_;
};

TEST_F(ReadOnlyMachineHive, ReadsPreferTheStoreAndFallBackToTheMachine) {
  // The store holds only Left, as 11, while the machine has Left 100 (0x64) and Top 50 (0x32), so
  // each value read tells which hive gave it.
  WriteFile(Path("home/user.reg"), std::string(kHeader) + kStoreSection + "\"Left\"=dword:0000000b\n");
  ::chmod(Path("home/user.reg").c_str(), 0666);
  // A gtest failure in a child process does not reach the parent, so the checks come back as text;
  // no value at all means the user could not be changed, and the test is skipped.
  const std::optional<std::string> failures = RunAsOtherUser([] {
    Report report;
    TRegistry registry;
    registry.RootKey = HKEY_LOCAL_MACHINE;
    report.Check(registry.OpenKey(kFormKey, true), "the key did not open");
    report.Check(registry.ReadInteger("Left") == 11, "Left was not read from the store");
    report.Check(registry.ReadInteger("Top") == 50, "Top was not read from the machine");
    registry.WriteInteger("Top", 22);
    report.Check(registry.ReadInteger("Top") == 22, "Top was not read back from the store");
    return report.failures;
  });
  if (!failures) GTEST_SKIP() << "cannot drop root's privileges here";
  EXPECT_EQ(*failures, "");
  EXPECT_EQ(ReadFile(Path("machine/machine.reg")), machine_text_);
  EXPECT_THAT(ReadFile(Path("home/user.reg")), HasSubstr("\"Left\"=dword:0000000b\n\"Top\"=dword:00000016\n"));

  // Whoever may write the machine's key reads and writes it alone.
  MakeMachineWritable();
  // The store still holds Left as 11 here, so reading 100 shows that it is passed over once the
  // machine's key can be written.
  TRegistry registry;
  registry.RootKey = HKEY_LOCAL_MACHINE;
  ASSERT_TRUE(registry.OpenKey(kFormKey, true));
  EXPECT_EQ(registry.ReadInteger("Left"), 100);
}

TEST_F(ReadOnlyMachineHive, WithoutTheStoreTheKeyDoesNotOpenEvenForReading) {
  const std::optional<std::string> failures = RunAsOtherUser([this] {
    TurnVirtualStoreOff();
    Report report;
    TRegistry registry;
    registry.RootKey = HKEY_LOCAL_MACHINE;
    // The hive's mode 0444 would let this user read the file, yet even an open with false is
    // expected to fail.
    report.Check(!registry.OpenKey(kFormKey, false), "the key opened");
    try {
      registry.ReadInteger("Left");
      report.Check(false, "Left was read");
    } catch (const ERegistryException& error) {
      report.Check(error.Message() == "Failed to get data for 'Left'", "raised " + error.Message());
    }
    return report.failures;
  });
  if (!failures) GTEST_SKIP() << "cannot drop root's privileges here";
  EXPECT_EQ(*failures, "");
  // Neither the refused open nor the failed read may leave a user hive behind.
  EXPECT_EQ(ReadFile(Path("home/user.reg")), "<missing>");
}

}  // namespace
