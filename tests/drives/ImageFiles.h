#pragma once
// Disc images for the drive tests, made in a temporary folder. Raw files hold
// samples that tell where they came from: in sector s of file f every left
// sample is s and every right sample f * 100 + its place in the sector mod
// 100, so a read shows which file and sector landed where.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "drives/Drive.h"

namespace drives_test {

using test_support::TempFolder;

void WriteText(const std::string& path, const std::string& text);
// A raw file of `sectors` marked sectors, then `extra_bytes` of zeros.
void WriteMarkedBin(const std::string& path, int file_id, int sectors, bool big_endian = false, int extra_bytes = 0);
// A sound file of silence in any format libsndfile writes.
void WriteSound(const std::string& path, int major_format, int subtype, int rate, int channels, int frames);

struct Origin {
  int file = -1;    // -1: silence
  int sector = -1;
  bool operator==(const Origin&) const = default;
};
constexpr Origin kSilence{};
// Where one sector read from a disc came from; throws when its samples are
// not one whole marked sector (or silence).
Origin OriginOf(const std::int16_t* sector);

std::vector<std::int16_t> ReadSectors(drives::Drive& drive, int first, int count);

}  // namespace drives_test

namespace drives {
// Readable tables of contents in test failures.
void PrintTo(const DiscText& text, std::ostream* out);
void PrintTo(const Track& track, std::ostream* out);
void PrintTo(const TableOfContents& toc, std::ostream* out);
}  // namespace drives
