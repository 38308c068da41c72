#pragma once
// CD-Text as a drive reads it from a disc's lead-in (READ TOC format 5):
// 18-byte packs, each a type, the track its first character belongs to, a
// sequence number, the block and character position, twelve bytes of
// text and a CRC-16. One block, in Latin-1: the title packs (type 0x80),
// the performer packs (0x81), then the three size-information packs (0x8F).

#include <cstdint>
#include <string>
#include <vector>

namespace emulated {

struct CdTextEntry {
  std::string title;      // UTF-8; characters beyond Latin-1 become '?'
  std::string performer;
};

// The packs for a disc whose first track is `first_track`: entries[0] is
// the disc's own text, entries[i] track first_track + i - 1's. No packs
// when every text is empty.
std::vector<std::uint8_t> CdTextPacks(const std::vector<CdTextEntry>& entries, int first_track);

// The CRC a pack carries over its first 16 bytes.
std::uint16_t CdTextCrc(const std::uint8_t* pack);

}  // namespace emulated
