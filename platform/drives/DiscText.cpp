#include "drives/DiscText.h"

#include "sysutils/Utf8.h"

namespace drives {
namespace {

using utf8::FromLatin1;
using utf8::SequenceLength;

bool IsControl(std::string_view text, std::size_t at, std::size_t length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (length == 1) return lead < 0x20 || lead == 0x7F;
  // U+0080..U+009F, the C1 controls.
  return length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
}

}  // namespace

bool IsUtf8(std::string_view text) { return utf8::IsValid(text); }

std::string CleanDiscText(std::string_view raw) {
  const std::string utf8 = IsUtf8(raw) ? std::string(raw) : FromLatin1(raw);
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
