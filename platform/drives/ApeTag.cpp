/*
 * Finds an APEv2 tag by its footer and walks the tag's items forward to the Cuesheet one, whose
 * text it returns. The footer's size field leads back to the first item, and its item count and
 * own position bound the walk. A file without a tag or without that item gives null, while sizes
 * that don't fit go to the reader's Refuse.
 */
#include "drives/ApeTag.h"

#include <algorithm>

namespace drives::ape {
namespace {

constexpr long long kFooterBytes = 32;
constexpr long long kId3v1Bytes = 128;
constexpr long long kItemHeaderBytes = 8;
constexpr long long kMaxKeyBytes = 255;
// Items may hold pictures; a tag larger than this is not walked.
constexpr long long kMaxTagBytes = 64LL << 20;
constexpr std::uint32_t kTextItem = 0;  // item flags bits 1-2: UTF-8 text

// Folds only A-Z by hand, so the match doesn't depend on the locale.
bool IsCuesheetKey(const std::string& key) {
  static constexpr std::string_view kKey = "cuesheet";
  return key.size() == kKey.size() && std::equal(key.begin(), key.end(), kKey.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? static_cast<char>(x - 'A' + 'a') : x) == y;
         });
}

// Where the footer starts, or -1 when the file has none.
long long FindFooter(const TagReader& file) {
  for (const long long after : {0LL, kId3v1Bytes}) {
    const long long at = file.Size() - after - kFooterBytes;
    if (at < 0) continue;
    // Without an ID3v1 tag to step over, a footer-like match 160 bytes from the end would be
    // chance data.
    if (after != 0 && file.ReadUpTo(file.Size() - kId3v1Bytes, 3) != "TAG") continue;
    if (file.ReadUpTo(at, 8) == "APETAGEX") return at;
  }
  return -1;
}

}  // namespace

std::optional<std::string> ReadCuesheetItem(const TagReader& file) {
  const long long footer_at = FindFooter(file);
  if (footer_at < 0) return std::nullopt;
  const std::string footer = file.Read(footer_at, kFooterBytes, "an APEv2 tag footer");
  // The tag's size counts its items and footer, not its header.
  const auto size = static_cast<long long>(LittleEndian(footer, 12, 4));
  const std::uint64_t count = LittleEndian(footer, 16, 4);
  if (size < kFooterBytes || size > footer_at + kFooterBytes) {
    file.Refuse("has an APEv2 tag that claims more than the file holds");
  }
  if (size > kMaxTagBytes) {
    file.Refuse("has an APEv2 tag of " + std::to_string(size) + " bytes, more than the 64 MiB allowed");
  }
  // With the footer at 968 and a size of 200, the items start at 968 + 32 - 200 = 800.
  long long at = footer_at + kFooterBytes - size;
  for (std::uint64_t item = 0; item < count && at < footer_at; ++item) {
    const std::string header = file.Read(at, kItemHeaderBytes, "an APEv2 tag item");
    const auto value_size = static_cast<long long>(LittleEndian(header, 0, 4));
    const auto flags = static_cast<std::uint32_t>(LittleEndian(header, 4, 4));
    at += kItemHeaderBytes;
    // The extra byte leaves room for the zero that ends a key of full length.
    const std::string key_area = file.ReadUpTo(at, std::min(kMaxKeyBytes + 1, footer_at - at));
    const std::size_t end = key_area.find('\0');
    if (end == std::string::npos) file.Refuse("has a damaged APEv2 tag: an item's key has no end");
    const std::string key = key_area.substr(0, end);
    at += static_cast<long long>(end) + 1;
    // Compared before `at` moves, so the walk can't step past the footer.
    if (value_size > footer_at - at) file.Refuse("has a damaged APEv2 tag: an item's value runs past the tag");
    if (IsCuesheetKey(key)) {
      // Bit 0 is shifted out: flags of 1 pass as text, flags of 2 give 1 and are refused.
      if ((flags >> 1 & 3) != kTextItem) file.Refuse("has an APEv2 Cuesheet item that is not text");
      if (value_size > (1 << 20)) file.Refuse("has an APEv2 Cuesheet item over 1 MiB, too large to be a cue sheet");
      return file.Read(at, value_size, "an APEv2 Cuesheet item");
    }
    at += value_size;
  }
  return std::nullopt;
}

}  // namespace drives::ape
