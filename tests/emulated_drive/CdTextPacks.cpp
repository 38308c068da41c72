/*
 * Turns a disc's titles and performers into a run of 18-byte CD-Text packs. The strings are
 * converted to Latin-1, joined with NULs and cut into packs by one writer, whose running sequence
 * number and per-type counts carry over from titles to performers. The size-information packs
 * report those counts, so they have to be written last.
 */
#include "CdTextPacks.h"

#include <algorithm>
#include <array>

namespace emulated {
namespace {

constexpr int kTextBytes = 12;
constexpr std::uint8_t kTitle = 0x80, kPerformer = 0x81, kSizeInfo = 0x8f;
constexpr std::uint8_t kLatin1 = 0x00, kEnglish = 0x09;

// Only lead bytes 0xC2 and 0xC3 encode U+0080 to U+00FF, so only they are decoded. For example, C3
// A9 gives (3 << 6) | 0x29 = 0xE9.
std::string ToLatin1(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
    } else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < utf8.size()) {
      out += static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
      i += 2;
    } else {
      out += '?';
      // Skips the continuation bytes too, so a longer character becomes one '?' and not one for
      // each byte.
      ++i;
      while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

class PackWriter {
 public:
  explicit PackWriter(int first_track) : first_track_(first_track) {}
  std::vector<std::uint8_t> Packs() const { return packs_; }

  // Reads exactly twelve bytes from `text`, so a shorter piece must be zero-padded by the caller.
  void Add(std::uint8_t type, std::uint8_t track, std::uint8_t position, const std::uint8_t* text) {
    std::array<std::uint8_t, 18> pack{};
    pack[0] = type;
    pack[1] = track;
    pack[2] = static_cast<std::uint8_t>(sequence_++);
    pack[3] = std::min<std::uint8_t>(position, 15);  // block 0, single-byte characters
    std::copy(text, text + kTextBytes, pack.begin() + 4);
    // The CRC covers the four header bytes and the text, so both must be in place by now; it is
    // stored high byte first.
    const std::uint16_t crc = CdTextCrc(pack.data());
    pack[16] = static_cast<std::uint8_t>(crc >> 8);
    pack[17] = static_cast<std::uint8_t>(crc);
    packs_.insert(packs_.end(), pack.begin(), pack.end());
    // The low four bits of the type pick the counter: 0x80 counts in slot 0, 0x8f in slot 15.
    ++count_[type & 0x0f];
  }

  // One type's strings, each ended by a NUL, cut into twelve-byte packs.
  void AddStrings(std::uint8_t type, const std::vector<std::string>& strings) {
    std::vector<std::uint8_t> run;
    std::vector<std::uint8_t> owner;     // the entry each byte belongs to
    std::vector<std::uint8_t> position;  // characters of its string before it
    for (std::size_t entry = 0; entry < strings.size(); ++entry) {
      const std::string text = ToLatin1(strings[entry]);
      // Runs one step past the text to add the NUL, so an empty string still takes a byte and
      // later entries keep their place.
      for (std::size_t i = 0; i <= text.size(); ++i) {
        run.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
        owner.push_back(static_cast<std::uint8_t>(entry));
        position.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(i, 15)));
      }
    }
    for (std::size_t at = 0; at < run.size(); at += kTextBytes) {
      std::uint8_t text[kTextBytes] = {};
      std::copy(run.begin() + static_cast<long>(at), run.begin() + static_cast<long>(std::min(run.size(), at + kTextBytes)),
                text);
      // A pack is labelled by its first byte. If entry 0 has 20 characters, its NUL ends at byte
      // 20, so the pack at byte 24 starts in entry 1 at position 3 and carries `first_track_`.
      const std::uint8_t track = owner[at] == 0 ? 0 : static_cast<std::uint8_t>(first_track_ + owner[at] - 1);
      Add(type, track, position[at], text);
    }
  }

  // The three packs that say how the block is made.
  void AddSizeInfo(int last_track) {
    // Set ahead because the counts are copied into the packs before Add() has counted these three.
    count_[kSizeInfo & 0x0f] = 3;
    // The three packs take sequence_, sequence_ + 1 and sequence_ + 2.
    const int last_sequence = sequence_ + 2;
    std::uint8_t info[3][kTextBytes] = {};
    info[0][0] = kLatin1;
    info[0][1] = static_cast<std::uint8_t>(first_track_);
    info[0][2] = static_cast<std::uint8_t>(last_track);
    for (int type = 0; type < 8; ++type) info[0][4 + type] = static_cast<std::uint8_t>(count_[type]);
    for (int type = 8; type < 16; ++type) info[1][type - 8] = static_cast<std::uint8_t>(count_[type]);
    info[1][8] = static_cast<std::uint8_t>(last_sequence);
    info[2][4] = kEnglish;
    for (std::uint8_t part = 0; part < 3; ++part) Add(kSizeInfo, part, 0, info[part]);
  }


 private:
  int first_track_;
  std::vector<std::uint8_t> packs_;
  int sequence_ = 0;
  int count_[16] = {};
};

}  // namespace

std::uint16_t CdTextCrc(const std::uint8_t* pack) {
  // CRC-16/CCITT (x^16 + x^12 + x^5 + 1), from zero, sent inverted.
  std::uint16_t crc = 0;
  for (int i = 0; i < 16; ++i) {
    crc = static_cast<std::uint16_t>(crc ^ (pack[i] << 8));
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return static_cast<std::uint16_t>(~crc);
}

std::vector<std::uint8_t> CdTextPacks(const std::vector<CdTextEntry>& entries, int first_track) {
  std::vector<std::string> titles, performers;
  for (const CdTextEntry& entry : entries) {
    titles.push_back(entry.title);
    performers.push_back(entry.performer);
  }
  const auto any = [](const std::vector<std::string>& texts) {
    return std::any_of(texts.begin(), texts.end(), [](const std::string& text) { return !text.empty(); });
  };
  // Without this, a disc with no text would still get size-information packs.
  if (!any(titles) && !any(performers)) return {};
  PackWriter writer(first_track);
  // One non-empty title is enough to write the whole list, empty ones included; a type with no
  // text gets no packs.
  if (any(titles)) writer.AddStrings(kTitle, titles);
  if (any(performers)) writer.AddStrings(kPerformer, performers);
  // The entries include the disc's own: five entries from track 1 give 1 + 5 - 2 = 4 as the last
  // track.
  writer.AddSizeInfo(first_track + static_cast<int>(entries.size()) - 2);
  return writer.Packs();
}

}  // namespace emulated
