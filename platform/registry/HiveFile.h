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
//
// A hive costs its size, not its number of keys: the text read is kept
// whole, and each key's section is a few offsets into it. A section becomes
// a list of entries of its own only once something in it changes, and the
// text of every untouched section is written back as one copy.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "registry/HiveMemory.h"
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

// A section the program changed or added, as its entries.
struct HiveKey {
  String path;  // full path with its root, e.g. HKEY_LOCAL_MACHINE\SOFTWARE
  String line;  // the section line as read; empty for a new key
  std::vector<HiveEntry> entries;
};

// Key paths and value names compare without regard to case; the spelling
// first written is kept.
bool SameName(std::string_view a, std::string_view b);

class Hive {
 public:
  // An empty hive, written with the usual header.
  Hive() = default;

  // A key exists when it has its own section or a section lies below it.
  bool KeyExists(std::string_view path) const;
  // A key written in several sections has the values of all of them, as an
  // import of the text merges them; the first in the file wins.
  std::optional<HiveValue> FindValue(std::string_view path, std::string_view name) const;

  // Adds a section for the key unless it has one. New path components take
  // the spelling already used for them. Answers whether anything changed.
  bool CreateKey(const String& path);
  // Stores a value, creating its key. Answers whether anything changed.
  bool SetValue(const String& path, const HiveValue& value);

  // The sections in the order the text has them (a key written in two
  // sections counts twice), each with its key's path and its values.
  std::size_t SectionCount() const { return sections_.size(); }
  String SectionPath(std::size_t section) const;
  std::vector<HiveValue> SectionValues(std::size_t section) const;

 private:
  friend Hive ParseHiveText(HiveBytes text);
  friend void WriteHive(const Hive& hive, const std::function<void(std::string_view)>& put);

  // Offsets into text_. The section line runs from line_begin to line_end
  // (without its line ending), its key's path from path_begin to path_end;
  // the body is every line after it up to the next section.
  struct Section {
    std::uint32_t line_begin = 0;
    std::uint32_t line_end = 0;
    std::uint32_t path_begin = 0;
    std::uint32_t path_end = 0;
    std::uint32_t body_begin = 0;
    std::uint32_t body_end = 0;
    // Its place in edited_ once it changed, or for a new key; -1 while the
    // text is the section.
    std::int32_t edited = -1;
  };

  std::string_view PathOf(const Section& section) const;
  // The section's entries: its own once edited, else read from the text.
  std::vector<HiveEntry> EntriesOf(const Section& section) const;
  HiveKey& Edit(Section& section);
  const Section* FindSection(std::string_view path) const;
  String Spelled(const String& path) const;

  // The text read, shared between copies: a copy costs its sections only.
  // It always ends with a line break.
  std::shared_ptr<const HiveBytes> text_;
  std::uint32_t head_end_ = 0;  // the header and whatever precedes the first section
  std::vector<Section, LargeAllocator<Section>> sections_;
  std::vector<HiveKey> edited_;
  String newline_ = "\n";  // the file's line ending
  bool byte_order_mark_ = false;  // of a text with no header yet
};

// Reads a hive's text; throws HiveError naming the line that is wrong.
// An empty text is an empty hive.
Hive ParseHive(std::string_view text);
Hive ParseHiveText(HiveBytes text);
// The hive's text, handed to `put` in pieces: the text of untouched
// sections as it lies in memory, the rest in runs of lines.
void WriteHive(const Hive& hive, const std::function<void(std::string_view)>& put);
String FormatHive(const Hive& hive);
// One value's lines in the export notation, without the final line break.
String FormatValue(const HiveValue& value);

// The entries of a section's body, lines ending as the file's do: runs of
// comment and blank lines become one entry. The body must have parsed.
std::vector<HiveEntry> ParseSectionBody(std::string_view body, bool crlf);

}  // namespace registry
