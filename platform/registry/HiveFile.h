#pragma once
// A hive in memory and its text form, the registry export format:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\CD Quorvane 1.0\Form]
//   "Left"=dword:0000010b
//   "Name"="text with \\ and \""
//   "Blob"=hex:01,02,03
//   "Other"=hex(b):00,00,00,00,00,00,00,00
//   @="the key's default value"
//
// Anything the program does not touch is written back exactly as it was
// read: the header, comments, blank lines and spacing, key lines, and every
// value until it is changed, with the file's own line endings. New keys go
// at the end, new values after the last value of their key.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "sysutils/SysUtils.h"

namespace registry {

using Bytes = std::vector<std::uint8_t>;

// Value types written in their own notation; every other type is hex(N).
constexpr std::uint32_t kTypeString = 1;
constexpr std::uint32_t kTypeBinary = 3;
constexpr std::uint32_t kTypeDword = 4;

// A DWORD's data: four bytes, least significant first.
Bytes DwordBytes(std::uint32_t number);
// The number in a DWORD's data, which must be four bytes long.
std::uint32_t DwordOf(const Bytes& data);

// A hive text that cannot be read, or a change that cannot be written.
class HiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HiveValue {
  String name;  // empty for the key's default value, written "@"
  std::uint32_t type = 0;
  Bytes data;
};

// One item of a key's body: a value, or a run of comment and blank lines
// kept verbatim.
struct HiveEntry {
  std::optional<HiveValue> value;
  // The lines this entry had in the file, joined by '\n'. A value's text
  // is emptied when it changes, so it is written in its own notation.
  String text;
};

struct HiveKey {
  String path;  // full path with its root, e.g. HKEY_LOCAL_MACHINE\SOFTWARE
  String line;  // the section line as read; empty for a new key
  std::vector<HiveEntry> entries;
};

// Key paths and value names compare without regard to case; the spelling
// first written is kept.
bool SameName(const String& a, const String& b);

class Hive {
 public:
  String header = "Windows Registry Editor Version 5.00";
  std::vector<String> preamble;  // lines between the header and the first key (runs joined by '\n')
  std::vector<HiveKey> keys;
  String newline = "\n";        // the file's line ending
  bool byte_order_mark = false;

  // A key exists when it has its own section or a section lies below it.
  bool KeyExists(const String& path) const;
  const HiveValue* FindValue(const String& path, const String& name) const;

  // Adds a section for the key unless it has one. New path components take
  // the spelling already used for them. Answers whether anything changed.
  bool CreateKey(const String& path);
  // Stores a value, creating its key. Answers whether anything changed.
  bool SetValue(const String& path, const HiveValue& value);

 private:
  const HiveKey* FindKey(const String& path) const;
  HiveKey* FindKey(const String& path);
  String Spelled(const String& path) const;
};

// Reads a hive's text; throws HiveError naming the line that is wrong.
// An empty text is an empty hive.
Hive ParseHive(const String& text);
String FormatHive(const Hive& hive);
// One value's lines in the export notation, without the final line break.
String FormatValue(const HiveValue& value);

}  // namespace registry
