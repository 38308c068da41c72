// The hive model: finding and changing keys and values, and writing the
// export text. Reading the text back is in HiveParse.cpp.

#include "registry/HiveFile.h"

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace registry {
namespace {

// Names compare as the export format's ASCII letters do: without regard to
// case, and without asking the locale, which a hive's size makes costly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The components of a key path, one at a time.
class PathParts {
 public:
  explicit PathParts(std::string_view path) : rest_(path) {}
  bool Next(std::string_view& part) {
    if (done_) return false;
    const std::size_t slash = rest_.find('\\');
    part = rest_.substr(0, slash);
    if (slash == std::string_view::npos) {
      done_ = true;
    } else {
      rest_.remove_prefix(slash + 1);
    }
    return true;
  }

 private:
  std::string_view rest_;
  bool done_ = false;
};

// Whether `path` is `key` itself or one of its ancestors.
bool IsSameOrAncestor(std::string_view path, std::string_view key) {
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

// Appends a line with the file's own line ending; a line may hold '\n'
// where a value continues on the next line. Answers whether the last line
// written is blank.
bool AppendLine(String& out, std::string_view line, const String& newline) {
  for (std::size_t start = 0;;) {
    const std::size_t end = line.find('\n', start);
    const std::string_view piece = line.substr(start, end - start);
    out.append(piece);
    out += newline;
    if (end == std::string_view::npos) return IsBlank(piece);
    start = end + 1;
  }
}

// Whether the last line of a text that ends with a line break is blank.
bool EndsWithBlankLine(std::string_view text) {
  if (text.empty()) return false;
  text.remove_suffix(1);  // the '\n'
  const std::size_t start = text.rfind('\n');
  return IsBlank(text.substr(start == std::string_view::npos ? 0 : start + 1));
}

}  // namespace

Bytes DwordBytes(std::uint32_t number) {
  return {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
          static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)};
}

std::uint32_t DwordOf(const Bytes& data) {
  return data.at(0) | data.at(1) << 8 | data.at(2) << 16 | static_cast<std::uint32_t>(data.at(3)) << 24;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // From the end: paths of one hive share their beginnings.
  for (std::size_t i = a.size(); i > 0; --i) {
    if (a[i - 1] != b[i - 1] && Lower(a[i - 1]) != Lower(b[i - 1])) return false;
  }
  return true;
}

std::string_view Hive::PathOf(const Section& section) const {
  if (section.edited >= 0) return edited_[static_cast<std::size_t>(section.edited)].path;
  return std::string_view(*text_).substr(section.path_begin, section.path_end - section.path_begin);
}

std::vector<HiveEntry> Hive::EntriesOf(const Section& section) const {
  if (section.edited >= 0) return edited_[static_cast<std::size_t>(section.edited)].entries;
  const std::string_view body =
      std::string_view(*text_).substr(section.body_begin, section.body_end - section.body_begin);
  return ParseSectionBody(body, newline_ == "\r\n");
}

HiveKey& Hive::Edit(Section& section) {
  if (section.edited < 0) {
    const std::string_view line =
        std::string_view(*text_).substr(section.line_begin, section.line_end - section.line_begin);
    edited_.push_back(HiveKey{String(PathOf(section)), String(line), EntriesOf(section)});
    section.edited = static_cast<std::int32_t>(edited_.size() - 1);
  }
  return edited_[static_cast<std::size_t>(section.edited)];
}

const Hive::Section* Hive::FindSection(std::string_view path) const {
  for (const Section& section : sections_) {
    if (SameName(PathOf(section), path)) return &section;
  }
  return nullptr;
}

bool Hive::KeyExists(std::string_view path) const {
  if (path.find('\\') == std::string_view::npos) return true;  // a root always exists
  for (const Section& section : sections_) {
    if (IsSameOrAncestor(path, PathOf(section))) return true;
  }
  return false;
}

std::optional<HiveValue> Hive::FindValue(std::string_view path, std::string_view name) const {
  for (const Section& section : sections_) {
    if (!SameName(PathOf(section), path)) continue;
    for (HiveEntry& entry : EntriesOf(section)) {
      if (entry.value && SameName(entry.value->name, name)) return std::move(entry.value);
    }
  }
  return std::nullopt;
}

String Hive::SectionPath(std::size_t section) const { return String(PathOf(sections_.at(section))); }

std::vector<HiveValue> Hive::SectionValues(std::size_t section) const {
  std::vector<HiveValue> values;
  for (HiveEntry& entry : EntriesOf(sections_.at(section))) {
    if (entry.value) values.push_back(std::move(*entry.value));
  }
  return values;
}

String Hive::Spelled(const String& path) const {
  std::vector<String> parts;
  {
    PathParts split(path);
    for (std::string_view part; split.Next(part);) parts.emplace_back(part);
  }
  std::vector<bool> settled(parts.size(), false);
  for (const Section& section : sections_) {
    PathParts known(PathOf(section));
    std::string_view part;
    for (std::size_t i = 0; i < parts.size() && known.Next(part) && SameName(parts[i], part); ++i) {
      if (!settled[i]) parts[i] = part;
      settled[i] = true;
    }
  }
  String spelled = parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) spelled += '\\' + parts[i];
  return spelled;
}

bool Hive::CreateKey(const String& path) {
  if (FindSection(path)) return false;
  edited_.push_back(HiveKey{Spelled(path), {}, {}});
  Section added;
  added.edited = static_cast<std::int32_t>(edited_.size() - 1);
  sections_.push_back(added);
  return true;
}

bool Hive::SetValue(const String& path, const HiveValue& value) {
  CreateKey(path);
  for (Section& section : sections_) {
    if (!SameName(PathOf(section), path)) continue;
    const std::vector<HiveEntry> entries = EntriesOf(section);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::optional<HiveValue>& found = entries[i].value;
      if (!found || !SameName(found->name, value.name)) continue;
      if (found->type == value.type && found->data == value.data) return false;
      HiveEntry& entry = Edit(section).entries[i];
      entry.value->type = value.type;
      entry.value->data = value.data;
      entry.text.clear();
      return true;
    }
  }
  HiveKey& key = Edit(*const_cast<Section*>(FindSection(path)));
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

void WriteHive(const Hive& hive, const std::function<void(std::string_view)>& put) {
  const std::string_view text = hive.text_ ? std::string_view(*hive.text_) : std::string_view();
  String lines;  // lines of changed sections, handed on before the next run of text
  bool last_blank = false;
  if (hive.text_) {
    put(text.substr(0, hive.head_end_));
    last_blank = EndsWithBlankLine(text.substr(0, hive.head_end_));
  } else {
    if (hive.byte_order_mark_) lines += "\xEF\xBB\xBF";
    last_blank = AppendLine(lines, "Windows Registry Editor Version 5.00", hive.newline_);
  }
  // Untouched sections that follow one another are one run of the text.
  std::size_t run_begin = 0;
  std::size_t run_end = 0;
  const auto hand_on = [&] {
    if (!lines.empty()) put(lines);
    lines.clear();
    if (run_end > run_begin) put(text.substr(run_begin, run_end - run_begin));
    run_begin = run_end = 0;
  };
  for (const Hive::Section& section : hive.sections_) {
    if (section.edited < 0) {
      if (run_end != section.line_begin) {
        hand_on();
        run_begin = section.line_begin;
      }
      run_end = section.body_end;
      last_blank = EndsWithBlankLine(text.substr(run_begin, run_end - run_begin));
      continue;
    }
    hand_on();
    const HiveKey& key = hive.edited_[static_cast<std::size_t>(section.edited)];
    const bool added = key.line.empty();
    if (added) {
      if (HasLineBreak(key.path)) throw HiveError("a key path cannot hold a line break");
      if (!last_blank) lines += hive.newline_;
      last_blank = AppendLine(lines, '[' + key.path + ']', hive.newline_);
    } else {
      last_blank = AppendLine(lines, key.line, hive.newline_);
    }
    for (const HiveEntry& entry : key.entries) {
      last_blank = AppendLine(lines, entry.value && entry.text.empty() ? FormatValue(*entry.value) : entry.text,
                              hive.newline_);
    }
    if (added) {
      lines += hive.newline_;  // the blank line export files put after each key
      last_blank = true;
    }
  }
  hand_on();
}

String FormatHive(const Hive& hive) {
  String out;
  WriteHive(hive, [&out](std::string_view piece) { out.append(piece); });
  return out;
}

}  // namespace registry
