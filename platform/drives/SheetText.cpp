#include "drives/SheetText.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include "drives/DiscText.h"
#include "drives/ImageFile.h"

namespace drives {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

// iconv's conversion of `text` from one code to another. `bad_at` is where
// the first byte it could not take sits, when it fails.
struct Converted {
  std::optional<std::string> text;
  std::size_t bad_at = 0;
};

// Names iconv takes with suffixes that change what it does ("//IGNORE",
// "//TRANSLIT") are not code pages: a conversion must fail where the text
// does not fit, never drop or guess what it cannot read.
bool PlainName(const std::string& name) { return !name.empty() && name.find('/') == std::string::npos; }

Converted Convert(std::string_view text, const std::string& from, const std::string& to) {
  if (!PlainName(from) || !PlainName(to)) return {};
  const iconv_t handle = ::iconv_open(to.c_str(), from.c_str());
  if (handle == reinterpret_cast<iconv_t>(-1)) return {};
  const std::unique_ptr<void, int (*)(iconv_t)> closer(handle, ::iconv_close);
  std::string out(text.size() * 4 + 16, '\0');  // room for any code page in UTF-8, and back
  char* in = const_cast<char*>(text.data());   // iconv's prototype; it does not write there
  std::size_t in_left = text.size();
  char* at = out.data();
  std::size_t out_left = out.size();
  const bool done = ::iconv(handle, &in, &in_left, &at, &out_left) != static_cast<std::size_t>(-1) &&
                    ::iconv(handle, nullptr, nullptr, &at, &out_left) != static_cast<std::size_t>(-1);
  if (!done || in_left != 0) return {std::nullopt, static_cast<std::size_t>(in - text.data())};
  out.resize(out.size() - out_left);
  return {std::move(out)};
}

// Whether iconv converts between `code_page` and UTF-8.
bool KnowsCodePage(const std::string& code_page) {
  if (!PlainName(code_page)) return false;
  const iconv_t handle = ::iconv_open("UTF-8", code_page.c_str());
  if (handle == reinterpret_cast<iconv_t>(-1)) return false;
  ::iconv_close(handle);
  return true;
}

int LineAt(std::string_view bytes, std::size_t at) {
  const std::string_view before = bytes.substr(0, std::min(at, bytes.size()));
  return 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
}

bool HasHighByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// What the detector reads: the values of the lines that hold other than
// ASCII, between their quotes, or after their keyword when unquoted. The
// keywords, times and modes around them are ASCII, and a short title among
// them reads to a detector like English with a few odd letters.
std::string TextValues(std::string_view bytes) {
  std::string values;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    start = end + 1;
    if (!HasHighByte(line)) continue;
    const std::size_t open = line.find('"');
    const std::size_t close = line.rfind('"');
    if (open != close) {
      line = line.substr(open + 1, close - open - 1);
    } else {
      const std::size_t word = line.find_first_not_of(" \t");
      const std::size_t space = line.find_first_of(" \t", word);
      line = space == std::string_view::npos ? line.substr(word) : line.substr(space + 1);
    }
    values.append(line);
    values += '\n';
  }
  return values;
}

// The detector's code page for `values`; empty when it cannot tell.
std::string Detected(const std::string& values) {
  if (values.empty()) return "";
  const std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(uchardet_new(),
                                                                                        uchardet_delete);
  if (!detector || uchardet_handle_data(detector.get(), values.data(), values.size()) != 0) return "";
  uchardet_data_end(detector.get());
  const char* name = uchardet_get_charset(detector.get());
  std::string code_page = name ? name : "";
  // Text named Latin-1 on Windows is Windows-1252: its quotes and dashes at
  // 0x80-0x9F are no control characters.
  if (code_page == "ISO-8859-1") code_page = "WINDOWS-1252";
  // Not UTF-8 (the bytes were looked at), and UTF-16 or UTF-32 without a
  // mark cannot hold a sheet whose lines are ASCII: turned into such a
  // text, they would read as lines of CJK letters.
  if (code_page.starts_with("UTF-")) return "";
  return code_page;
}

SheetText FromUtf16(std::string_view bytes, const std::string& code_page, const std::string& sheet_name) {
  Converted converted = Convert(bytes, code_page, "UTF-8");
  if (!converted.text) {
    BadImage(sheet_name, "is marked as " + code_page + " text but is not (at byte " +
                             std::to_string(converted.bad_at + 2) + ")");
  }
  return {std::move(*converted.text), code_page};
}

}  // namespace

SheetText DecodeSheetText(std::string_view bytes, const ImageOptions& options, const std::string& sheet_name) {
  if (bytes.starts_with(kUtf16LeMark)) return FromUtf16(bytes.substr(2), "UTF-16LE", sheet_name);
  if (bytes.starts_with(kUtf16BeMark)) return FromUtf16(bytes.substr(2), "UTF-16BE", sheet_name);
  // A UTF-8 mark on text that is not UTF-8 (an editor's mistake) is read
  // past, and the text read as if unmarked.
  if (bytes.starts_with(kUtf8Mark)) bytes.remove_prefix(kUtf8Mark.size());
  if (IsUtf8(bytes)) return {std::string(bytes), ""};

  if (!options.code_page.empty()) {
    Converted converted = Convert(bytes, options.code_page, "UTF-8");
    if (converted.text) return {std::move(*converted.text), options.code_page};
    if (!KnowsCodePage(options.code_page)) {
      BadImage(sheet_name, "is not UTF-8, and the settings name its code page '" + options.code_page +
                               "', which this system does not know");
    }
    BadImage(sheet_name, "is not in " + options.code_page + ", the code page the settings name (line " +
                             std::to_string(LineAt(bytes, converted.bad_at)) + ")");
  }
  const std::string detected = Detected(TextValues(bytes));
  if (!detected.empty()) {
    Converted converted = Convert(bytes, detected, "UTF-8");
    if (converted.text) return {std::move(*converted.text), detected};
  }
  const std::string fallback = options.locale_fallback.empty() ? "CP1252" : options.locale_fallback;
  Converted converted = Convert(bytes, fallback, "UTF-8");
  if (converted.text) return {std::move(*converted.text), fallback};
  BadImage(sheet_name, "is not UTF-8, and its code page cannot be told (it is not " + fallback + " either, line " +
                           std::to_string(LineAt(bytes, converted.bad_at)) +
                           "): name it in the sheet code-page setting");
}

std::string NameInCodePage(const std::string& utf8, const std::string& code_page) {
  if (code_page.empty() || code_page.starts_with("UTF-16")) return "";
  Converted converted = Convert(utf8, "UTF-8", code_page);
  return converted.text && *converted.text != utf8 ? *converted.text : "";
}


}  // namespace drives
