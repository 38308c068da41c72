#include "drives/DiscText.h"

#include "sysutils/Utf8.h"

namespace drives {
namespace {

using utf8::SequenceLength;

// What Windows-1252 puts at 0x80-0x9F, where Latin-1 has control
// characters: sheets written on Windows use it for quotes and dashes. Zero
// where it has nothing either.
constexpr char32_t kWindows1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

// Text that is not UTF-8, read as Latin-1 with Windows-1252's additions.
std::string FromWindows1252(std::string_view raw) {
  std::string text;
  for (std::size_t at = 0; at < raw.size(); ++at) {
    const auto code = static_cast<unsigned char>(raw[at]);
    const char32_t windows = code >= 0x80 && code < 0xA0 ? kWindows1252High[code - 0x80] : 0;
    utf8::Append(text, windows ? windows : code);
  }
  return text;
}

bool IsControl(std::string_view text, std::size_t at, std::size_t length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (length == 1) return lead < 0x20 || lead == 0x7F;
  // U+0080..U+009F, the C1 controls.
  return length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
}

}  // namespace

bool IsUtf8(std::string_view text) { return utf8::IsValid(text); }

std::string CleanDiscText(std::string_view raw) {
  const std::string utf8 = IsUtf8(raw) ? std::string(raw) : FromWindows1252(raw);
  std::string clean;
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t length = SequenceLength(utf8, at);
    if (IsControl(utf8, at, length)) {
      if (!clean.empty() && clean.back() != ' ') clean += ' ';
    } else {
      if (clean.size() + length > kMaxDiscTextBytes) break;
      clean.append(utf8, at, length);
    }
    at += length;
  }
  const std::size_t first = clean.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return clean.substr(first, clean.find_last_not_of(' ') - first + 1);
}

}  // namespace drives
