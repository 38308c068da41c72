// Reading a hive's export text. Anything outside the notation the export
// tools write makes the whole hive unreadable: a hive only half understood
// must never be written back.

#include <cstdint>
#include <memory>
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
  LineReader(std::string_view text, bool crlf, std::size_t start = 0)
      : text_(text), rest_(text.substr(start)), crlf_(crlf) {}

  bool AtEnd() const { return rest_.empty(); }
  std::size_t Number() const { return number_; }  // of the line last read, from 1
  // Where the next line starts in the text.
  std::size_t Offset() const { return text_.size() - rest_.size(); }

  std::string_view Next() {
    const std::size_t end = rest_.find('\n');
    std::string_view line = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    if (crlf_ && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number_;
    return line;
  }

 private:
  std::string_view text_;
  std::string_view rest_;
  bool crlf_;
  std::size_t number_ = 0;
};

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

// Reads the text between the quote at `text[pos]` and its closing quote
// into `out`, undoing the \\ and \" escapes; leaves `pos` after the closing
// quote.
void Unquote(std::string_view text, std::size_t& pos, String& out) {
  out.clear();
  for (++pos;;) {
    const std::size_t stop = text.find_first_of("\"\\", pos);
    if (stop == std::string_view::npos) throw HiveError("quoted text has no closing quote");
    out.append(text.substr(pos, stop - pos));
    pos = stop + 1;
    if (text[stop] == '"') return;
    if (pos >= text.size() || (text[pos] != '\\' && text[pos] != '"')) {
      throw HiveError("unknown escape in quoted text");
    }
    out += text[pos++];
  }
}

void HexBytes(std::string_view list, Bytes& bytes) {
  bytes.clear();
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
}

// The part after '=': a quoted text, dword:, hex: or hex(N):. `scratch`
// holds the unquoted text on the way.
void ParseData(std::string_view data, HiveValue& value, String& scratch) {
  data = TrimRight(data);
  if (data.substr(0, 1) == "\"") {
    std::size_t pos = 0;
    Unquote(data, pos, scratch);
    if (pos != data.size()) throw HiveError("text after the closing quote");
    value.type = kTypeString;
    value.data.assign(scratch.begin(), scratch.end());
    value.data.push_back(0);
  } else if (data.substr(0, 6) == "dword:") {
    const std::optional<std::uint32_t> number = HexNumber(data.substr(6), 8);
    if (!number) throw HiveError("dword is not one to eight hex digits");
    value.type = kTypeDword;
    value.data.assign({static_cast<std::uint8_t>(*number), static_cast<std::uint8_t>(*number >> 8),
                       static_cast<std::uint8_t>(*number >> 16), static_cast<std::uint8_t>(*number >> 24)});
  } else if (data.substr(0, 4) == "hex:") {
    value.type = kTypeBinary;
    HexBytes(data.substr(4), value.data);
  } else if (data.substr(0, 4) == "hex(") {
    const std::size_t close = data.find("):");
    const std::optional<std::uint32_t> type =
        close == std::string_view::npos ? std::nullopt : HexNumber(data.substr(4, close - 4), 8);
    if (!type) throw HiveError("hex(N) type is not a hex number");
    value.type = *type;
    HexBytes(data.substr(close + 2), value.data);
  } else {
    throw HiveError("unknown kind of value");
  }
}

// Reads values into buffers of its own, so that checking a whole hive
// allocates next to nothing.
class ValueReader {
 public:
  // Parses the value starting at `first` into `value`, taking in the lines
  // its hex data continues on; their text, joined by '\n', goes to `text`
  // when one is given.
  void Parse(std::string_view first, LineReader& lines, HiveValue& value, String* text) {
    if (text) *text = first;
    const std::string_view line = TrimLeft(first);
    std::size_t pos = 1;
    value.name.clear();
    if (line.front() == '"') {
      pos = 0;
      Unquote(line, pos, value.name);
    } else if (line.front() != '@') {
      throw HiveError("a line that is neither a key, a value nor a comment");
    }
    const std::string_view rest = TrimLeft(line.substr(pos));
    if (rest.empty() || rest.front() != '=') throw HiveError("value name without '='");
    data_ = TrimLeft(rest.substr(1));
    if (data_.substr(0, 3) == "hex") {
      // A trailing backslash continues the list on the next line. The text is
      // extended in place: long values run over thousands of lines.
      for (;;) {
        data_.resize(TrimRight(data_).size());
        if (data_.empty() || data_.back() != '\\') break;
        if (lines.AtEnd()) throw HiveError("hex data continues past the end of the file");
        const std::string_view next = lines.Next();
        if (text) {
          *text += '\n';
          *text += next;
        }
        data_.pop_back();
        data_ += TrimLeft(next);
      }
    }
    ParseData(data_, value, scratch_);
  }

 private:
  String data_;
  String scratch_;
};

String KeyPathOf(std::string_view line) {
  line = TrimRight(line);
  if (line.size() < 3 || line.back() != ']') throw HiveError("key line does not end with ']'");
  const std::string_view path = line.substr(1, line.size() - 2);
  if (path.front() == '-') throw HiveError("key removal lines have no place in a hive");
  return String(path);
}

bool IsVerbatim(std::string_view line) { return line.empty() || line.front() == ';'; }

}  // namespace

Hive ParseHive(std::string_view text) { return ParseHiveText(HiveBytes(text)); }

Hive ParseHiveText(HiveBytes whole_text) {
  Hive hive;
  std::size_t start = 0;
  if (std::string_view(whole_text).substr(0, 3) == "\xEF\xBB\xBF") start = 3;
  const std::size_t first_break = whole_text.find('\n', start);
  const bool crlf = first_break != HiveBytes::npos && first_break > start && whole_text[first_break - 1] == '\r';
  if (crlf) hive.newline_ = "\r\n";
  // The last line gets its line break here, as every line written has one.
  if (!whole_text.empty() && whole_text.back() != '\n') whole_text += hive.newline_;
  if (whole_text.size() > UINT32_MAX) throw HiveError("the text is too large for a hive");
  const auto text = std::make_shared<const HiveBytes>(std::move(whole_text));
  LineReader lines(std::string_view(*text), crlf, start);
  // Blank lines before the header are kept with it; a text of nothing else
  // is an empty hive.
  std::string_view line;
  for (;;) {
    if (lines.AtEnd()) {
      hive.byte_order_mark_ = start == 3;
      return hive;
    }
    line = lines.Next();
    if (!Trim(line).empty()) break;
  }
  try {
    if (Trim(line) != kVersion5Header && Trim(line) != kVersion4Header) throw HiveError("not a registry file");
    const auto offset = [](std::size_t at) { return static_cast<std::uint32_t>(at); };
    hive.head_end_ = offset(text->size());
    ValueReader reader;
    HiveValue checked;
    while (!lines.AtEnd()) {
      const std::size_t line_begin = lines.Offset();
      const std::string_view raw = lines.Next();
      line = TrimLeft(raw);
      if (IsVerbatim(line)) continue;
      if (line.front() == '[') {
        const std::size_t path_begin = line.data() + 1 - text->data();
        const std::size_t path_size = KeyPathOf(line).size();
        if (hive.sections_.empty()) {
          hive.head_end_ = offset(line_begin);
        } else {
          hive.sections_.back().body_end = offset(line_begin);
        }
        hive.sections_.push_back(Hive::Section{offset(line_begin), offset(line_begin + raw.size()), offset(path_begin),
                                               offset(path_begin + path_size), offset(lines.Offset()),
                                               offset(text->size()), -1});
      } else if (hive.sections_.empty()) {
        throw HiveError("a value before the first key");
      } else {
        reader.Parse(raw, lines, checked, nullptr);
      }
    }
  } catch (const HiveError& error) {
    throw HiveError("line " + std::to_string(lines.Number()) + ": " + error.what());
  }
  hive.text_ = text;
  return hive;
}

std::vector<HiveEntry> ParseSectionBody(std::string_view body, bool crlf) {
  std::vector<HiveEntry> entries;
  LineReader lines(body, crlf);
  ValueReader reader;
  bool follows_verbatim = false;
  while (!lines.AtEnd()) {
    const std::string_view raw = lines.Next();
    const bool verbatim = IsVerbatim(TrimLeft(raw));
    if (verbatim && follows_verbatim) {
      entries.back().text += '\n';
      entries.back().text += raw;
    } else if (verbatim) {
      entries.push_back(HiveEntry{std::nullopt, String(raw)});
    } else {
      HiveEntry entry{HiveValue{}, {}};
      reader.Parse(raw, lines, *entry.value, &entry.text);
      entries.push_back(std::move(entry));
    }
    follows_verbatim = verbatim;
  }
  return entries;
}

}  // namespace registry
