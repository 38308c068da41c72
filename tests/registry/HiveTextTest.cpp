// The hive's text form: every type survives a write and a read, and text
// outside the notation is refused rather than half understood.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "registry/HiveFile.h"

using registry::Bytes;
using registry::Hive;
using registry::HiveError;
using registry::HiveValue;
using testing::HasSubstr;

namespace {

const char* const kKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Test";
const char* const kKey2 = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Maker";

Bytes Text(const std::string& text) {
  Bytes bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

Bytes Counting(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  return bytes;
}

struct RoundTrip {
  const char* label;
  HiveValue value;
  const char* line;  // how it is written, when it fits on one line
};

const RoundTrip kRoundTrips[] = {
    {"dword", {"Left", registry::kTypeDword, {0x2c, 0x01, 0, 0}}, "\"Left\"=dword:0000012c"},
    {"negative dword", {"Left", registry::kTypeDword, {0x38, 0xff, 0xff, 0xff}}, "\"Left\"=dword:ffffff38"},
    {"text with quotes and backslashes", {"Path", registry::kTypeString, Text("say \"hi\" in C:\\dir")},
     "\"Path\"=\"say \\\"hi\\\" in C:\\\\dir\""},
    {"empty text", {"Empty", registry::kTypeString, Text("")}, "\"Empty\"=\"\""},
    {"default value", {"", registry::kTypeString, Text("x")}, "@=\"x\""},
    {"name with a quote", {"a\"b", registry::kTypeDword, {1, 0, 0, 0}}, "\"a\\\"b\"=dword:00000001"},
    {"binary", {"Left", registry::kTypeBinary, {0x64, 0, 0, 0}}, "\"Left\"=hex:64,00,00,00"},
    {"empty binary", {"None", registry::kTypeBinary, {}}, "\"None\"=hex:"},
    {"qword", {"Stamp", 0xb, {1, 2, 3, 4, 5, 6, 7, 8}}, "\"Stamp\"=hex(b):01,02,03,04,05,06,07,08"},
    {"multi-text", {"List", 7, {'a', 0, 'b', 0, 0}}, "\"List\"=hex(7):61,00,62,00,00"},
    {"text over two lines", {"Note", registry::kTypeString, Text("one\ntwo")}, "\"Note\"=hex(1):6f,6e,65,0a,74,77,6f,00"},
    {"short dword", {"Odd", registry::kTypeDword, {1, 2}}, "\"Odd\"=hex(4):01,02"},
    {"long binary", {"Blob", registry::kTypeBinary, Counting(300)}, nullptr},
};

TEST(HiveText, EveryTypeSurvivesAWriteAndARead) {
  for (const RoundTrip& c : kRoundTrips) {
    SCOPED_TRACE(c.label);
    Hive hive;
    EXPECT_TRUE(hive.SetValue(kKey, c.value));
    const std::string text = registry::FormatHive(hive);
    if (c.line) {
      EXPECT_THAT(text, HasSubstr(std::string("\n") + c.line + "\n"));
    }
    const Hive back = registry::ParseHive(text);
    const std::optional<HiveValue> read = back.FindValue(kKey, c.value.name);
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(read->name, c.value.name);
    EXPECT_EQ(read->type, c.value.type);
    EXPECT_EQ(read->data, c.value.data);
  }
}

TEST(HiveText, LongValuesWrapBelowEightyColumns) {
  Hive hive;
  hive.SetValue(kKey, HiveValue{"Blob", registry::kTypeBinary, Counting(300)});
  const std::string text = registry::FormatHive(hive);
  std::size_t lines = 0;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1, ++lines) {
    EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
  }
  EXPECT_GT(lines, 10u);
}

TEST(HiveText, NamesAndPathsCompareWithoutCaseAndKeepTheirSpelling) {
  Hive hive = registry::ParseHive(
      "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Maker]\n\"Left\"=dword:00000001\n");
  ASSERT_TRUE(hive.FindValue("hkey_local_machine\\software\\MAKER", "LEFT"));
  EXPECT_FALSE(hive.SetValue("HKEY_LOCAL_MACHINE\\software\\maker", HiveValue{"left", 4, {1, 0, 0, 0}}));
  hive.CreateKey("HKEY_LOCAL_MACHINE\\software\\maker\\New");
  const std::string text = registry::FormatHive(hive);
  EXPECT_THAT(text, HasSubstr("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Maker\\New]\n"));
  EXPECT_TRUE(hive.KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE"));
  EXPECT_FALSE(hive.KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Mak"));
}

// A key written in two sections (a hand edit, a pasted export) has the values
// of both; a change goes to the value where it stands.
TEST(HiveText, AKeyInTwoSectionsHasTheValuesOfBoth) {
  Hive hive = registry::ParseHive(
      "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Maker]\n\"Left\"=dword:00000001\n\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Maker]\n\"Top\"=dword:00000002\n");
  const std::optional<HiveValue> top = hive.FindValue(kKey2, "Top");
  ASSERT_TRUE(top);
  EXPECT_EQ(top->data, (Bytes{2, 0, 0, 0}));
  EXPECT_TRUE(hive.SetValue(kKey2, HiveValue{"Top", registry::kTypeDword, {3, 0, 0, 0}}));
  const Hive again = registry::ParseHive(registry::FormatHive(hive));
  ASSERT_EQ(again.SectionCount(), 2u);
  EXPECT_EQ(again.FindValue(kKey2, "Top")->data, (Bytes{3, 0, 0, 0}));
  EXPECT_EQ(again.FindValue(kKey2, "Left")->data, (Bytes{1, 0, 0, 0}));
}

TEST(HiveText, AnEmptyFileIsAnEmptyHive) {
  EXPECT_EQ(registry::ParseHive("").SectionCount(), 0u);
  EXPECT_EQ(registry::ParseHive("\n\n").SectionCount(), 0u);
}

TEST(HiveText, TextOutsideTheNotationIsRefused) {
  const std::string header = "Windows Registry Editor Version 5.00\n\n";
  const std::string key = header + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test]\n";
  const std::string cases[] = {
      "just some text\n",
      header + "\"Left\"=dword:00000001\n",  // a value before any key
      key + "\"Left\"=dword:123456789\n",
      key + "\"Left\"=dword:12x4\n",
      key + "\"Left\"=dword:\n",
      key + "\"Left\"=\"no closing quote\n",
      key + "\"Left\"=\"unknown \\q escape\"\n",
      key + "\"Left\"=\"text\" after\n",
      key + "\"Left\"=hex:01,zz\n",
      key + "\"Left\"=hex:01,\n",
      key + "\"Left\"=hex:01,\\\n",  // continues past the end
      key + "\"Left\"=hex(zz):01\n",
      key + "\"Left\"=text:abc\n",
      key + "Left=dword:00000001\n",
      key + "\"Left\"\n",
      header + "[HKEY_LOCAL_MACHINE\\SOFTWARE\n",
      header + "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Test]\n",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_THROW(registry::ParseHive(text), HiveError);
  }
}

TEST(HiveText, CommentsAndBlankLinesComeBackByteForByte) {
  const std::string cases[] = {
      // Carriage returns inside a comment of a file that ends its lines with LF.
      "Windows Registry Editor Version 5.00\n;x\r\r\n",
      "Windows Registry Editor Version 5.00\n\n[K]\n; a\r\n\r\n\"V\"=dword:00000001\r\n;\r\r\n",
      // The same in a CRLF file: only the one CR of each line ending goes.
      "Windows Registry Editor Version 5.00\r\n;x\r\r\n\r\n[K]\r\n;\r\r\r\n",
      // Lines of a CRLF file that end with LF alone keep their ending.
      "Windows Registry Editor Version 5.00\r\n\n[K]\n\"V\"=dword:00000001\r\n[L]\r\n",
      // Long runs of blank lines and comments, before and inside keys.
      "Windows Registry Editor Version 5.00\n" + std::string(5000, '\n') + "[K]\n" + std::string(3000, '\n') + ";c\n\n",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(testing::PrintToString(text.substr(0, 80)));
    std::string written = text;
    for (int round = 0; round < 3; ++round) written = registry::FormatHive(registry::ParseHive(written));
    EXPECT_EQ(written, text);
  }
}

TEST(HiveText, ValuesAddedToAKeyOfCommentsGoBelowTheCommentsThatHeadIt) {
  Hive hive = registry::ParseHive("Windows Registry Editor Version 5.00\n\n[K\\A]\n; about A\n; more\n\n; about B\n[K\\B]\n");
  hive.SetValue("K\\A", HiveValue{"V", registry::kTypeDword, {1, 0, 0, 0}});
  EXPECT_EQ(registry::FormatHive(hive),
            "Windows Registry Editor Version 5.00\n\n[K\\A]\n; about A\n; more\n\"V\"=dword:00000001\n\n; about B\n[K\\B]\n");
}

TEST(HiveText, BlankLinesCostNoMoreThanTheirText) {
  // Ten million blank lines once became ten million entries (gigabytes);
  // they are one run of text now, so this stays small and fast.
  const std::string text = "Windows Registry Editor Version 5.00\n[K]\n" + std::string(10'000'000, '\n');
  Hive hive = registry::ParseHive(text);
  ASSERT_EQ(hive.SectionCount(), 1u);
  EXPECT_EQ(registry::FormatHive(hive), text);
  // A change turns the key's body into entries, where the run stays one.
  hive.SetValue("K", HiveValue{"V", registry::kTypeDword, {1, 0, 0, 0}});
  EXPECT_EQ(registry::FormatHive(hive),
            "Windows Registry Editor Version 5.00\n[K]\n\"V\"=dword:00000001\n" + std::string(10'000'000, '\n'));
}

TEST(HiveText, ARefusalNamesTheLine) {
  try {
    registry::ParseHive("Windows Registry Editor Version 5.00\n\n[K]\n\"Left\"=dword:zz\n");
    FAIL() << "parsed";
  } catch (const HiveError& error) {
    EXPECT_THAT(error.what(), HasSubstr("line 4"));
  }
}

}  // namespace
