// Reading a hive's export text. Anything outside the notation the export
// tools write makes the whole hive unreadable: a hive only half understood
// must never be written back.

#include <string_view>

#include "registry/HiveFile.h"

namespace registry {
namespace {

constexpr std::string_view kVersion5Header = "Windows Registry Editor Version 5.00";
constexpr std::string_view kVersion4Header = "REGEDIT4";

// Spacing around the notation. A CR counts as spacing too: a file may end
// some lines with CRLF and others with LF, and a CR that is not part of the
// file's own line ending stays in the line's text.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

// The text's lines, one at a time, without their line endings: "\n", and
// in a file whose lines end with "\r\n", one "\r" before it. Lines are
// views into the text, which must outlive the reader.
class LineReader {
 public:
  LineReader(std::string_view text, bool crlf) : rest_(text), crlf_(crlf) {}

  bool AtEnd() const { return rest_.empty(); }
  std::size_t Number() const { return number_; }  // of the line last read, from 1

  std::string_view Next() {
    const std::size_t end = rest_.find('\n');
    std::string_view line = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    if (crlf_ && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number_;
    return line;
  }

 private:
  std::string_view rest_;
  bool crlf_;
  std::size_t number_ = 0;
};

// Adds a comment or blank line to the run of such lines it follows, so that
// long runs cost their text and no more.
void AddVerbatim(std::vector<String>& lines, bool follows_verbatim, std::string_view line) {
  if (follows_verbatim && !lines.empty()) {
    lines.back() += '\n';
    lines.back() += line;
  } else {
    lines.emplace_back(line);
  }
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

// Parses the value starting at `first`, taking in the lines its hex data
// continues on.
HiveEntry ParseValue(std::string_view first, LineReader& lines) {
  HiveEntry entry{HiveValue{}, String(first)};
  HiveValue& value = *entry.value;
  const std::string_view line = TrimLeft(first);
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
      if (lines.AtEnd()) throw HiveError("hex data continues past the end of the file");
      const std::string_view next = lines.Next();
      entry.text += '\n';
      entry.text += next;
      data.pop_back();
      data += TrimLeft(next);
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
  LineReader lines(text, hive.newline == "\r\n");
  // Blank lines before the header are kept with it.
  String leading_blanks;
  std::string_view line;
  for (;;) {
    if (lines.AtEnd()) return hive;
    line = lines.Next();
    if (!Trim(line).empty()) break;
    leading_blanks += line;
    leading_blanks += '\n';
  }
  try {
    if (Trim(line) != kVersion5Header && Trim(line) != kVersion4Header) throw HiveError("not a registry file");
    hive.header = leading_blanks;
    hive.header += line;
    bool follows_verbatim = false;
    while (!lines.AtEnd()) {
      const std::string_view raw = lines.Next();
      line = TrimLeft(raw);
      const bool verbatim = line.empty() || line.front() == ';';
      if (verbatim && hive.keys.empty()) {
        AddVerbatim(hive.preamble, follows_verbatim, raw);
      } else if (verbatim) {
        std::vector<HiveEntry>& entries = hive.keys.back().entries;
        if (follows_verbatim && !entries.empty()) {
          entries.back().text += '\n';
          entries.back().text += raw;
        } else {
          entries.push_back(HiveEntry{std::nullopt, String(raw)});
        }
      } else if (line.front() == '[') {
        hive.keys.push_back(HiveKey{KeyPathOf(line), String(raw), {}});
      } else if (hive.keys.empty()) {
        throw HiveError("a value before the first key");
      } else {
        hive.keys.back().entries.push_back(ParseValue(raw, lines));
      }
      follows_verbatim = verbatim;
    }
  } catch (const HiveError& error) {
    throw HiveError("line " + std::to_string(lines.Number()) + ": " + error.what());
  }
  return hive;
}

}  // namespace registry
