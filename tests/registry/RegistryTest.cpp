// TRegistry over hive files: integers in and out, the texts of its
// failures, when a key will not open, and what a write leaves of the rest
// of the file.

#include <gmock/gmock.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <optional>

#include "TempHives.h"
#include "registry/Registry.h"

using testing::HasSubstr;
using testing::Not;

namespace {

using RegistryTest = TempHives;

// The message of the ERegistryException `action` raises, or what else it did.
template <class Action>
std::string RaisedBy(Action action) {
  // An exception of another type comes back as prefixed text, so a comparison in a test fails and
  // shows what was raised instead of ending the test early.
  try {
    action();
  } catch (const ERegistryException& error) {
    return error.Message();
  } catch (const std::exception& error) {
    return std::string("other exception: ") + error.what();
  }
  return "<nothing raised>";
}

TEST_F(RegistryTest, IntegersRoundTripThroughTheMachineHive) {
  // The hive is not reset between rounds, so each value has to replace the one before it under the
  // same name.
  for (const int value : {300, 0, -200, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(value);
    {
      // Nothing closes this key by hand. The inner scope ends the writer before the reader opens
      // the key, so its value must have reached the file by then.
      TRegistry writer;
      writer.RootKey = HKEY_LOCAL_MACHINE;
      ASSERT_TRUE(writer.OpenKey(kFormKey, true));
      writer.WriteInteger("Left", value);
    }
    TRegistry reader;
    reader.RootKey = HKEY_LOCAL_MACHINE;
    ASSERT_TRUE(reader.OpenKey(kFormKey, false));
    EXPECT_EQ(reader.ReadInteger("Left"), value);
  }
  // Five writes leave one line, holding the last value of the list: INT_MIN is 80000000 in two's
  // complement.
  EXPECT_EQ(ReadFile(MachineHive()), std::string(kHeader) + kFormSection + "\"Left\"=dword:80000000\n\n");
  EXPECT_EQ(ReadFile(UserHive()), "<missing>");
}

TEST_F(RegistryTest, TheDefaultRootIsTheUsersHive) {
  TRegistry registry;
  EXPECT_EQ(registry.RootKey(), HKEY_CURRENT_USER);
  ASSERT_TRUE(registry.OpenKey("Software\\Maker", true));
  registry.WriteInteger("Count", 11);
  registry.CloseKey();
  EXPECT_THAT(ReadFile(UserHive()), HasSubstr("[HKEY_CURRENT_USER\\Software\\Maker]\n\"Count\"=dword:0000000b\n"));
  EXPECT_EQ(ReadFile(MachineHive()), "<missing>");
}

TEST_F(RegistryTest, OpenKeyCreatesAKeyThatStaysAndTakesPathsFromTheCurrentKey) {
  {
    TRegistry registry;
    registry.RootKey = HKEY_LOCAL_MACHINE;
    // No value is written here. The section must appear in the file from the opening alone and
    // outlast the object.
    EXPECT_TRUE(registry.OpenKey(kFormKey, true));
  }
  EXPECT_EQ(ReadFile(MachineHive()), std::string(kHeader) + kFormSection + "\n");

  TRegistry registry;
  registry.RootKey = HKEY_LOCAL_MACHINE;
  ASSERT_TRUE(registry.OpenKey("SOFTWARE", false));
  // Without a leading backslash the path continues from the open key, which gives SOFTWARE\CD
  // Quorvane 1.0\Form.
  ASSERT_TRUE(registry.OpenKey("CD Quorvane 1.0\\Form", false));  // below SOFTWARE
  registry.WriteInteger("Top", 5);
  // A leading backslash starts again from the root, and the trailing one makes no difference. No
  // CloseKey comes between the write and this call, so the 5 must still be found after the switch
  // of keys.
  ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\CD Quorvane 1.0\\Form\\", false));  // from the root
  EXPECT_EQ(registry.ReadInteger("Top"), 5);
}

TEST_F(RegistryTest, ReadIntegerTakesOnlyAFourByteDword) {
  // More than four bytes is a failure to get data whatever the type: "12345" takes six with its
  // zero, hex(b) eight. What fits must then be a full dword: "100" takes exactly four bytes but is
  // text, and hex(4):64,00 has the right type but only two bytes. Both are an invalid data type.
  struct Case {
    const char* value_line;
    const char* raised;  // nullptr: reads 100
  } cases[] = {
      {"\"Left\"=dword:00000064\n", nullptr},
      {"\"Top\"=dword:00000064\n", "Failed to get data for 'Left'"},  // missing
      {"\"Left\"=\"100\"\n", "Invalid data type for 'Left'"},         // text, 4 bytes with its zero
      {"\"Left\"=hex:64,00,00,00\n", "Invalid data type for 'Left'"},
      {"\"Left\"=hex(4):64,00\n", "Invalid data type for 'Left'"},  // a dword that is too short
      {"\"Left\"=\"12345\"\n", "Failed to get data for 'Left'"},     // more than 4 bytes
      {"\"Left\"=hex(b):64,00,00,00,00,00,00,00\n", "Failed to get data for 'Left'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value_line);
    // The whole file is replaced for each case, so no value of the case before can answer the
    // read.
    WriteFile(MachineHive(), std::string(kHeader) + kFormSection + c.value_line);
    TRegistry registry;
    registry.RootKey = HKEY_LOCAL_MACHINE;
    ASSERT_TRUE(registry.OpenKey(kFormKey, true));
    if (c.raised) {
      EXPECT_EQ(RaisedBy([&] { registry.ReadInteger("Left"); }), c.raised);
    } else {
      EXPECT_EQ(registry.ReadInteger("Left"), 100);
    }
  }
}

// Counts the files renamed onto one name in a folder, as a hive is
// replaced, from its making on.
class Replacements {
 public:
  // The watch starts here, so earlier renames are not counted. Without IN_NONBLOCK, Count would
  // wait for further events once the queue is empty.
  Replacements(const std::string& folder, std::string name)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(std::move(name)) {
    EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO), 0);
  }
  ~Replacements() { ::close(fd_); }
  // A copy would close the same descriptor a second time.
  Replacements(const Replacements&) = delete;
  Replacements& operator=(const Replacements&) = delete;

  // Drains the events queued since the last call and adds them to a running total, so a second
  // call that returns the same number means no replacement came in between.
  int Count() {
    // The bytes are read in place as inotify_event, hence the alignment. One read may deliver
    // several events.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      // Events vary in size: each is a fixed header followed by `len` bytes of name, so the step
      // to the next one must add both.
      for (char* at = buffer; at < buffer + got; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        // The name is padded with zeros up to `len`, so it compares as a C string. Renames onto
        // other names in the folder are passed over.
        if (event->len > 0 && name_ == event->name) ++count_;
      }
    }
    return count_;
  }

 private:
  int fd_;
  std::string name_;
  int count_ = 0;
};

TEST_F(RegistryTest, ValuesWrittenReachTheFileTogetherWhenTheKeyCloses) {
  TRegistry registry;
  registry.RootKey = HKEY_LOCAL_MACHINE;
  ASSERT_TRUE(registry.OpenKey(kFormKey, true));
  const std::string created = ReadFile(MachineHive());
  // Made after the key was created, so that whatever the creation did to the file stays out of the
  // count.
  Replacements replacements(Path(""), "machine.reg");
  registry.WriteInteger("Left", 1);
  registry.WriteInteger("Top", 2);
  // Value names ignore case: this replaces the 1 written above, and the file keeps the first
  // spelling, "Left", with the value 3.
  registry.WriteInteger("left", 3);
  EXPECT_EQ(ReadFile(MachineHive()), created);
  // A value not yet in the file is already visible to reads through the same object.
  EXPECT_EQ(registry.ReadInteger("LEFT"), 3);

  registry.CloseKey();
  EXPECT_EQ(ReadFile(MachineHive()), std::string(kHeader) + kFormSection + "\"Left\"=dword:00000003\n\"Top\"=dword:00000002\n\n");
  EXPECT_EQ(replacements.Count(), 1);

  // Values as they already stand leave the file alone.
  ASSERT_TRUE(registry.OpenKey(kFormKey, false));
  // The count is a running total, so it stays at 1 when this round replaces nothing.
  registry.WriteInteger("Left", 3);
  registry.CloseKey();
  EXPECT_EQ(replacements.Count(), 1);
}

TEST_F(RegistryTest, ReadsFailWithoutAKeyOrAReadableHive) {
  TRegistry registry;
  registry.RootKey = HKEY_LOCAL_MACHINE;
  EXPECT_EQ(RaisedBy([&] { registry.ReadInteger("Left"); }), "Failed to get data for 'Left'");
  ASSERT_TRUE(registry.OpenKey(kFormKey, true));
  registry.WriteInteger("Left", 1);
  registry.CloseKey();
  ASSERT_TRUE(registry.OpenKey(kFormKey, false));
  // The damage comes after a successful open, so the read has to notice it by itself.
  WriteFile(MachineHive(), "damaged\n");
  EXPECT_EQ(RaisedBy([&] { registry.ReadInteger("Left"); }), "Failed to get data for 'Left'");
  registry.CloseKey();
  // The file is whole again and holds the value. Only the closed key can make this read fail.
  WriteFile(MachineHive(), std::string(kHeader) + kFormSection + "\"Left\"=dword:00000001\n");
  EXPECT_EQ(RaisedBy([&] { registry.ReadInteger("Left"); }), "Failed to get data for 'Left'");
}

TEST_F(RegistryTest, WritesFailWithoutAKeyOrAWritableHive) {
  TRegistry registry;
  registry.RootKey = HKEY_LOCAL_MACHINE;
  EXPECT_EQ(RaisedBy([&] { registry.WriteInteger("Left", 1); }), "Failed to set data for 'Left'");
  // A write without a key must not create the hive either.
  EXPECT_EQ(ReadFile(MachineHive()), "<missing>");

  ASSERT_TRUE(registry.OpenKey(kFormKey, true));
  // A hive damaged after the key was opened is left as it is.
  const std::string damaged = std::string(kHeader) + kFormSection + "\"Left\"=dword:nonsense\n\"Other\"=\"kept\"\n";
  WriteFile(MachineHive(), damaged);
  // The failure is raised by the write itself, not held back until the key closes.
  EXPECT_EQ(RaisedBy([&] { registry.WriteInteger("Left", 1); }), "Failed to set data for 'Left'");
  EXPECT_EQ(ReadFile(MachineHive()), damaged);

  // A folder where the hive should be: the replacing rename fails.
  ASSERT_EQ(::unlink(MachineHive().c_str()), 0);
  ASSERT_EQ(::mkdir(MachineHive().c_str(), 0755), 0);
  EXPECT_EQ(RaisedBy([&] { registry.WriteInteger("Top", 1); }), "Failed to set data for 'Top'");
  ::rmdir(MachineHive().c_str());
}

TEST_F(RegistryTest, OpenKeyAnswersFalseAndRaisesNothing) {
  // A dword without digits is enough to make the whole hive count as damaged.
  const std::string damaged = std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"Left\"=dword:\n";
  struct Case {
    const char* label;
    std::function<void()> arrange;
    HKEY root;
    const char* key;
    bool can_create;
  } cases[] = {
      {"missing key, no create", [] {}, HKEY_LOCAL_MACHINE, kFormKey, false},
      {"empty part in the path", [] {}, HKEY_LOCAL_MACHINE, "SOFTWARE\\\\Form", true},
      {"line break in the path", [] {}, HKEY_LOCAL_MACHINE, "SOFTWARE\nForm", true},
      {"machine hive unwritable, no store",
       [&] {
         UseMachineHive(UnwritablePath());
         TurnVirtualStoreOff();
       },
       HKEY_LOCAL_MACHINE, kFormKey, true},
      {"machine hive and store unwritable",
       [&] {
         // The per-user store lies in the user hive, so both paths have to be unwritable before
         // nothing is left to take the key.
         UseMachineHive(UnwritablePath());
         UseUserHive(UnwritablePath());
       },
       HKEY_LOCAL_MACHINE, kFormKey, true},
      {"user hive unwritable", [&] { UseUserHive(UnwritablePath()); }, HKEY_CURRENT_USER, "Software\\Maker", true},
      {"damaged hive", [&] { WriteFile(MachineHive(), damaged); }, HKEY_LOCAL_MACHINE, kFormKey, true},  // last
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Restores the paths and the store setting but deletes no files. A damaged machine hive would
    // therefore spoil each later case that uses it, which is why that case must stay at the end.
    UseOwnHives();
    c.arrange();
    TRegistry registry;
    registry.RootKey = c.root;
    // Starts as true, so that an exception out of OpenKey cannot pass for the answer false.
    bool opened = true;
    EXPECT_NO_THROW(opened = registry.OpenKey(c.key, c.can_create));
    EXPECT_FALSE(opened);
    // A failed open leaves no current key behind, so a write after it fails as if none had been
    // opened.
    EXPECT_EQ(RaisedBy([&] { registry.WriteInteger("Left", 1); }), "Failed to set data for 'Left'");
  }
}

TEST_F(RegistryTest, ADamagedHiveIsNeverOverwritten) {
  const std::string damaged = std::string(kHeader) + kFormSection + "\"Left\"=dword:00000001\ngarbage\n";
  WriteFile(MachineHive(), damaged);
  TRegistry registry;
  registry.RootKey = HKEY_LOCAL_MACHINE;
  // The key asked for has nothing to do with the bad line, yet creating it would mean writing the
  // file anew, so it is refused.
  EXPECT_FALSE(registry.OpenKey("SOFTWARE\\Elsewhere", true));
  EXPECT_EQ(ReadFile(MachineHive()), damaged);
}

// A hand-edited hive: other keys, comments, blank lines, odd spacing,
// types the program never writes, a value over several lines.
std::string HandEditedHive(const std::string& left) {
  // The last line has no line break on purpose. Callers add what a rewrite is expected to append.
  return "Windows Registry Editor Version 5.00  \n"
         "\n"
         "; machine settings, edited by hand\n"
         "\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other Maker\\Tool]\n"
         "\"Mode\"  =  dword:00000003\n"
         "  \"Path\"=\"C:\\\\tools\"\n"
         "\"Stamp\"=hex(b):00,01,02,03,04,05,06,07\n"
         "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\n"
         "    17,18,19\n"
         "\n\n\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\CD Quorvane 1.0\\Form]   \n"
         "\"Left\"=" + left + "\n"
         "; Top is kept below\n"
         "\"Top\"=dword:00000032\n"
         "\"Odd\"=hex(7):41,00,00,00\n"
         "\n"
         "; a note about the next key\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other Maker\\Tool\\Sub]\n"
         "@=\"default\"";
}

std::string WithLineEnding(std::string text, const std::string& newline) {
  // The search resumes behind the inserted text. With "\r\n", a break found at 1 moves `at` to 3;
  // resuming at 1 would find the new "\n" again and never end.
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += newline.size()) {
    text.replace(at, 1, newline);
  }
  return text;
}

TEST_F(RegistryTest, AWriteChangesOnlyItsOwnLine) {
  for (const std::string newline : {"\n", "\r\n"}) {
    SCOPED_TRACE(newline == "\n" ? "LF" : "CRLF");
    WriteFile(MachineHive(), WithLineEnding(HandEditedHive("dword:00000064"), newline));
    TRegistry registry;
    registry.RootKey = HKEY_LOCAL_MACHINE;
    ASSERT_TRUE(registry.OpenKey(kFormKey, true));
    registry.WriteInteger("Left", 300);
    registry.CloseKey();
    // 300 is 0x12c. Besides that line, the only change is a break after the last line, in the
    // file's own style.
    EXPECT_EQ(ReadFile(MachineHive()), WithLineEnding(HandEditedHive("dword:0000012c") + "\n", newline));
  }
}

TEST_F(RegistryTest, NewValuesAndKeysGoWhereTheyBelong) {
  WriteFile(MachineHive(), HandEditedHive("dword:00000064"));
  TRegistry registry;
  registry.RootKey = HKEY_LOCAL_MACHINE;
  ASSERT_TRUE(registry.OpenKey(kFormKey, true));
  registry.WriteInteger("Width", 5);
  // Width is still unsaved when the key changes, and must reach the file under the Form key all
  // the same.
  ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\New Maker", true));
  registry.WriteInteger("Count", 1);
  registry.CloseKey();

  std::string expected = HandEditedHive("dword:00000064");
  const std::string odd = "\"Odd\"=hex(7):41,00,00,00\n";
  // A new value goes right after the section's last value, ahead of the blank line and the note,
  // so the note stays with the key it describes.
  expected.insert(expected.find(odd) + odd.size(), "\"Width\"=dword:00000005\n");
  // The first break ends the unfinished last line and the second makes the blank line before the
  // new section.
  expected += "\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\New Maker]\n\"Count\"=dword:00000001\n\n";
  EXPECT_EQ(ReadFile(MachineHive()), expected);
}

}  // namespace
