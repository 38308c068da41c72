// The hive model: finding and changing keys and values, and writing the
// export text. Reading the text back is in HiveParse.cpp.

#include "registry/HiveFile.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <string_view>

namespace registry {
namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::vector<String> SplitPath(const String& path) {
  std::vector<String> parts(1);
  for (char c : path) {
    if (c == '\\') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// Whether `path` is `key` itself or one of its ancestors.
bool IsSameOrAncestor(const String& path, const String& key) {
  if (key.size() < path.size()) return false;
  if (!SameName(key.substr(0, path.size()), path)) return false;
  return key.size() == path.size() || key[path.size()] == '\\';
}

bool IsBlank(std::string_view line) { return line.find_first_not_of(" \t\r") == String::npos; }

bool HasLineBreak(const String& text) { return text.find_first_of("\r\n") != String::npos; }

String Quoted(const String& text) {
  String out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + '"';
}

// Text values are written in quotes when their bytes are exactly one line
// of text and its terminating zero; anything else keeps its bytes as hex(1).
bool IsPlainText(const Bytes& data) {
  if (data.empty() || data.back() != 0) return false;
  for (std::size_t i = 0; i + 1 < data.size(); ++i) {
    if (data[i] == 0 || data[i] == '\n' || data[i] == '\r') return false;
  }
  return true;
}

String HexDigits(unsigned value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*x", width, value);
  return buffer;
}

// Bytes as comma-separated pairs, wrapped below 80 columns the way the
// export tools do: a trailing backslash, then two spaces on the next line.
String HexList(String line_so_far, const Bytes& data) {
  constexpr std::size_t kMaxColumns = 77;
  String out;
  for (std::size_t i = 0; i < data.size(); ++i) {
    String piece = HexDigits(data[i], 2);
    if (i + 1 < data.size()) piece += ',';
    if (line_so_far.size() + piece.size() > kMaxColumns && line_so_far.size() > 2) {
      out += "\\\n  ";
      line_so_far = "  ";
    }
    out += piece;
    line_so_far += piece;
  }
  return out;
}

// A new value goes after the key's last value; in a key without values,
// after the comments right below its section line. Blank lines and the
// comments after them stay at the end: they belong to what follows. Runs of
// comments and blank lines are one entry each, so a run is split where its
// first blank line starts.
std::size_t NewValuePlace(HiveKey& key) {
  for (std::size_t i = key.entries.size(); i > 0; --i) {
    if (key.entries[i - 1].value) return i;
  }
  for (std::size_t place = 0; place < key.entries.size(); ++place) {
    const String& text = key.entries[place].text;
    for (std::size_t start = 0;;) {
      const std::size_t end = text.find('\n', start);
      if (IsBlank(std::string_view(text).substr(start, end - start))) {
        if (start == 0) return place;
        HiveEntry below{std::nullopt, text.substr(start)};
        key.entries[place].text.resize(start - 1);
        key.entries.insert(key.entries.begin() + static_cast<std::ptrdiff_t>(place + 1), std::move(below));
        return place + 1;
      }
      if (end == String::npos) break;
      start = end + 1;
    }
  }
  return key.entries.size();
}

// Joins lines with the file's own line ending; lines may hold '\n' where
// a value continues on the next line.
String JoinLines(const std::vector<String>& lines, const String& newline) {
  String out;
  for (const String& line : lines) {
    for (char c : line) {
      if (c == '\n') {
        out += newline;
      } else {
        out += c;
      }
    }
    out += newline;
  }
  return out;
}

}  // namespace

Bytes DwordBytes(std::uint32_t number) {
  return {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
          static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)};
}

std::uint32_t DwordOf(const Bytes& data) {
  return data.at(0) | data.at(1) << 8 | data.at(2) << 16 | static_cast<std::uint32_t>(data.at(3)) << 24;
}

bool SameName(const String& a, const String& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

const HiveKey* Hive::FindKey(const String& path) const {
  for (const HiveKey& key : keys) {
    if (SameName(key.path, path)) return &key;
  }
  return nullptr;
}

HiveKey* Hive::FindKey(const String& path) {
  return const_cast<HiveKey*>(static_cast<const Hive*>(this)->FindKey(path));
}

bool Hive::KeyExists(const String& path) const {
  if (path.find('\\') == String::npos) return true;  // a root always exists
  for (const HiveKey& key : keys) {
    if (IsSameOrAncestor(path, key.path)) return true;
  }
  return false;
}

// A key written in several sections has the values of all of them, as an
// import of the text merges them; the first in the file wins.
const HiveValue* Hive::FindValue(const String& path, const String& name) const {
  for (const HiveKey& key : keys) {
    if (!SameName(key.path, path)) continue;
    for (const HiveEntry& entry : key.entries) {
      if (entry.value && SameName(entry.value->name, name)) return &*entry.value;
    }
  }
  return nullptr;
}

String Hive::Spelled(const String& path) const {
  std::vector<String> parts = SplitPath(path);
  std::vector<bool> settled(parts.size(), false);
  for (const HiveKey& key : keys) {
    const std::vector<String> known = SplitPath(key.path);
    for (std::size_t i = 0; i < parts.size() && i < known.size() && SameName(parts[i], known[i]); ++i) {
      if (!settled[i]) parts[i] = known[i];
      settled[i] = true;
    }
  }
  String spelled = parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) spelled += '\\' + parts[i];
  return spelled;
}

bool Hive::CreateKey(const String& path) {
  if (FindKey(path)) return false;
  keys.push_back(HiveKey{Spelled(path), {}, {}});
  return true;
}

bool Hive::SetValue(const String& path, const HiveValue& value) {
  CreateKey(path);
  for (HiveKey& section : keys) {
    if (!SameName(section.path, path)) continue;
    for (HiveEntry& entry : section.entries) {
      if (!entry.value || !SameName(entry.value->name, value.name)) continue;
      if (entry.value->type == value.type && entry.value->data == value.data) return false;
      entry.value->type = value.type;
      entry.value->data = value.data;
      entry.text.clear();
      return true;
    }
  }
  HiveKey& key = *FindKey(path);
  const std::size_t place = NewValuePlace(key);  // may split a run of comments
  key.entries.insert(key.entries.begin() + static_cast<std::ptrdiff_t>(place), HiveEntry{value, {}});
  return true;
}

String FormatValue(const HiveValue& value) {
  if (HasLineBreak(value.name)) throw HiveError("a value name cannot hold a line break");
  String line = value.name.empty() ? "@=" : Quoted(value.name) + "=";
  if (value.type == kTypeString && IsPlainText(value.data)) {
    return line + Quoted(String(value.data.begin(), value.data.end() - 1));
  }
  if (value.type == kTypeDword && value.data.size() == 4) {
    return line + "dword:" + HexDigits(DwordOf(value.data), 8);
  }
  line += value.type == kTypeBinary ? "hex:" : "hex(" + HexDigits(value.type, 1) + "):";
  return line + HexList(line, value.data);
}

String FormatHive(const Hive& hive) {
  std::vector<String> lines{hive.header};
  lines.insert(lines.end(), hive.preamble.begin(), hive.preamble.end());
  for (const HiveKey& key : hive.keys) {
    const bool added = key.line.empty();
    if (added) {
      if (HasLineBreak(key.path)) throw HiveError("a key path cannot hold a line break");
      if (!IsBlank(lines.back())) lines.emplace_back();
      lines.push_back('[' + key.path + ']');
    } else {
      lines.push_back(key.line);
    }
    for (const HiveEntry& entry : key.entries) {
      lines.push_back(entry.value && entry.text.empty() ? FormatValue(*entry.value) : entry.text);
    }
    if (added) lines.emplace_back();  // the blank line export files put after each key
  }
  return (hive.byte_order_mark ? "\xEF\xBB\xBF" : "") + JoinLines(lines, hive.newline);
}

}  // namespace registry
