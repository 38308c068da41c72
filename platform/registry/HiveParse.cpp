// Reading a hive's export text. Anything outside the notation the export
// tools write makes the whole hive unreadable: a hive only half understood
// must never be written back.

#include <string_view>

#include "registry/HiveFile.h"

namespace registry {
namespace {

constexpr std::string_view kVersion5Header = "Windows Registry Editor Version 5.00";
constexpr std::string_view kVersion4Header = "REGEDIT4";

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string_view Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

// The lines of the text without their line endings ("\r\n" or "\n").
std::vector<String> SplitLines(std::string_view text) {
  std::vector<String> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::uint32_t> HexNumber(std::string_view digits, std::size_t max_digits) {
  if (digits.empty() || digits.size() > max_digits) return std::nullopt;
  std::uint32_t number = 0;
  for (char c : digits) {
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    number = number << 4 | static_cast<std::uint32_t>(digit);
  }
  return number;
}

// Reads the text between the quote at `text[pos]` and its closing quote,
// undoing the \\ and \" escapes; leaves `pos` after the closing quote.
String Unquote(std::string_view text, std::size_t& pos) {
  String out;
  for (++pos; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '"') {
      ++pos;
      return out;
    }
    if (c == '\\') {
      if (pos + 1 >= text.size() || (text[pos + 1] != '\\' && text[pos + 1] != '"')) {
        throw HiveError("unknown escape in quoted text");
      }
      ++pos;
    }
    out += text[pos];
  }
  throw HiveError("quoted text has no closing quote");
}

Bytes HexBytes(std::string_view list) {
  Bytes bytes;
  list = Trim(list);
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::optional<std::uint32_t> byte = HexNumber(Trim(list.substr(0, comma)), 2);
    if (!byte) throw HiveError("hex data holds something other than bytes");
    bytes.push_back(static_cast<std::uint8_t>(*byte));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
    if (Trim(list).empty()) throw HiveError("hex data ends with a comma");
  }
  return bytes;
}

// The part after '=': a quoted text, dword:, hex: or hex(N):.
void ParseData(std::string_view data, HiveValue& value) {
  data = TrimRight(data);
  if (data.substr(0, 1) == "\"") {
    std::size_t pos = 0;
    const String text = Unquote(data, pos);
    if (pos != data.size()) throw HiveError("text after the closing quote");
    value.type = kTypeString;
    value.data.assign(text.begin(), text.end());
    value.data.push_back(0);
  } else if (data.substr(0, 6) == "dword:") {
    const std::optional<std::uint32_t> number = HexNumber(data.substr(6), 8);
    if (!number) throw HiveError("dword is not one to eight hex digits");
    value.type = kTypeDword;
    value.data = DwordBytes(*number);
  } else if (data.substr(0, 4) == "hex:") {
    value.type = kTypeBinary;
    value.data = HexBytes(data.substr(4));
  } else if (data.substr(0, 4) == "hex(") {
    const std::size_t close = data.find("):");
    const std::optional<std::uint32_t> type =
        close == std::string_view::npos ? std::nullopt : HexNumber(data.substr(4, close - 4), 8);
    if (!type) throw HiveError("hex(N) type is not a hex number");
    value.type = *type;
    value.data = HexBytes(data.substr(close + 2));
  } else {
    throw HiveError("unknown kind of value");
  }
}

// Parses the value starting at lines[i], taking in the lines its hex data
// continues on; leaves `i` at the value's last line.
HiveEntry ParseValue(const std::vector<String>& lines, std::size_t& i) {
  HiveEntry entry{HiveValue{}, lines[i]};
  HiveValue& value = *entry.value;
  const std::string_view line = TrimLeft(lines[i]);
  std::size_t pos = 1;
  if (line.front() == '"') {
    pos = 0;
    value.name = Unquote(line, pos);
  } else if (line.front() != '@') {
    throw HiveError("a line that is neither a key, a value nor a comment");
  }
  const std::string_view rest = TrimLeft(line.substr(pos));
  if (rest.empty() || rest.front() != '=') throw HiveError("value name without '='");
  String data(TrimLeft(rest.substr(1)));
  if (data.substr(0, 3) == "hex") {
    // A trailing backslash continues the list on the next line. The text is
    // extended in place: long values run over thousands of lines.
    for (;;) {
      data.resize(TrimRight(data).size());
      if (data.empty() || data.back() != '\\') break;
      if (i + 1 >= lines.size()) throw HiveError("hex data continues past the end of the file");
      ++i;
      entry.text += '\n';
      entry.text += lines[i];
      data.pop_back();
      data += TrimLeft(lines[i]);
    }
  }
  ParseData(data, value);
  return entry;
}

String KeyPathOf(std::string_view line) {
  line = TrimRight(line);
  if (line.size() < 3 || line.back() != ']') throw HiveError("key line does not end with ']'");
  const std::string_view path = line.substr(1, line.size() - 2);
  if (path.front() == '-') throw HiveError("key removal lines have no place in a hive");
  return String(path);
}

}  // namespace

Hive ParseHive(const String& whole_text) {
  std::string_view text = whole_text;
  Hive hive;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    hive.byte_order_mark = true;
    text.remove_prefix(3);
  }
  const std::size_t first_break = text.find('\n');
  if (first_break != std::string_view::npos && first_break > 0 && text[first_break - 1] == '\r') {
    hive.newline = "\r\n";
  }
  const std::vector<String> lines = SplitLines(text);
  std::size_t i = 0;
  while (i < lines.size() && Trim(lines[i]).empty()) ++i;
  if (i == lines.size()) return hive;
  try {
    if (Trim(lines[i]) != kVersion5Header && Trim(lines[i]) != kVersion4Header) throw HiveError("not a registry file");
    // Blank lines before the header are kept with it.
    hive.header.clear();
    for (std::size_t blank = 0; blank < i; ++blank) hive.header += lines[blank] + '\n';
    hive.header += lines[i];
    for (++i; i < lines.size(); ++i) {
      const std::string_view line = TrimLeft(lines[i]);
      if (line.empty() || line.front() == ';') {
        if (hive.keys.empty()) {
          hive.preamble.push_back(lines[i]);
        } else {
          hive.keys.back().entries.push_back(HiveEntry{std::nullopt, lines[i]});
        }
      } else if (line.front() == '[') {
        hive.keys.push_back(HiveKey{KeyPathOf(line), lines[i], {}});
      } else if (hive.keys.empty()) {
        throw HiveError("a value before the first key");
      } else {
        hive.keys.back().entries.push_back(ParseValue(lines, i));
      }
    }
  } catch (const HiveError& error) {
    throw HiveError("line " + std::to_string(i + 1) + ": " + error.what());
  }
  return hive;
}

}  // namespace registry
