/*
 * Finds the cue sheets in a FLAC file and turns the binary kind into a cue::CueSheet.
 * ReadFlacSheets skips leading ID3v2 tags, checks for "fLaC" and walks the metadata block headers,
 * reading the contents of just the kinds it needs and stepping over the rest by length. The sheets
 * come back undigested, as comment text and block bytes, together with the sample rate.
 * SheetFromCuesheetBlock needs that rate along with the bytes, because the block counts in samples
 * and a cue sheet in sectors.
 */
#include "drives/FlacMetadata.h"

#include <algorithm>

#include "drives/Drive.h"

namespace drives::flac {
namespace {

constexpr int kStreamInfo = 0;
constexpr int kVorbisComment = 4;
constexpr int kCuesheet = 5;
// Far more blocks than any tagger writes (padding and pictures included);
// past them the file is not read on.
constexpr int kMaxBlocks = 4096;
constexpr int kMaxId3Tags = 8;
constexpr int kLeadOutCd = 170;
constexpr int kLeadOutOther = 255;
constexpr std::uint64_t kMaxSectors = 24ULL * 60 * 60 * 75;  // a day: far beyond any CD

// Folds just A to Z, so the result does not depend on the locale and bytes of UTF-8 text compare
// exactly.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The value of the first CUESHEET comment of a Vorbis comment block
// (lengths little-endian, names without regard to case).
std::optional<std::string> CuesheetComment(std::string_view block, const TagReader& file) {
  FieldCursor fields(block, file, "Vorbis comment block");
  fields.Take(fields.Little(4));  // the encoder's name
  const std::uint64_t count = fields.Little(4);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::string_view comment = fields.Take(fields.Little(4));
    const std::size_t equals = comment.find('=');
    // An entry without '=' has no name to compare and is passed over, not refused.
    if (equals == std::string_view::npos || !SameIgnoringAsciiCase(comment.substr(0, equals), "CUESHEET")) continue;
    const std::string_view value = comment.substr(equals + 1);
    if (value.size() > (1U << 20)) file.Refuse("has a CUESHEET comment over 1 MiB, too large to be a cue sheet");
    return std::string(value);
  }
  return std::nullopt;
}

}  // namespace

// Returns 0 when no tag leads the file. A short read or another signature ends the loop with `at`
// still on the first byte that is not part of a tag.
long long SkipId3v2(const TagReader& file) {
  long long at = 0;
  for (int tag = 0; tag < kMaxId3Tags; ++tag) {
    const std::string header = file.ReadUpTo(at, 10);
    if (header.size() < 10 || header.compare(0, 3, "ID3") != 0) break;
    long long size = 0;
    // The size is four bytes of 7 bits each, high bits first: 00 00 02 01 gives 2 * 128 + 1 = 257.
    // It leaves out the 10-byte header and the optional 10-byte footer, so that tag takes 267
    // bytes, or 277 with a footer.
    for (std::size_t i = 6; i < 10; ++i) size = size << 7 | (static_cast<unsigned char>(header[i]) & 0x7F);
    const bool footer = (static_cast<unsigned char>(header[5]) & 0x10) != 0;
    at += 10 + size + (footer ? 10 : 0);
  }
  return at;
}

std::optional<FlacSheets> ReadFlacSheets(const TagReader& file) {
  long long at = SkipId3v2(file);
  if (file.ReadUpTo(at, 4) != "fLaC") return std::nullopt;
  at += 4;
  FlacSheets sheets;
  for (int block = 0; block < kMaxBlocks; ++block) {
    const std::string header = file.Read(at, 4, "a FLAC metadata block header");
    const auto flags = static_cast<unsigned char>(header[0]);
    // The top bit of the first byte marks the last block, the low seven give the type, and the
    // other three bytes hold the length without this header.
    const bool last = (flags & 0x80) != 0;
    const int type = flags & 0x7F;
    const auto length = static_cast<long long>(BigEndian(header, 1, 3));
    at += 4;
    if (block == 0 && type != kStreamInfo) file.Refuse("is a FLAC file whose first metadata block is not STREAMINFO");
    if (type == kStreamInfo) {
      const std::string info = file.Read(at, length, "a STREAMINFO block");
      if (info.size() < 18) file.Refuse("has a damaged STREAMINFO block: it is too short");
      // The rate is the upper 20 bits of bytes 10 to 12; the shift drops four bits of the fields
      // after it. Bytes 0A C4 42 give 0x0AC44, which is 44100.
      sheets.rate = static_cast<int>(BigEndian(info, 10, 3) >> 4);
    } else if (type == kVorbisComment && !sheets.comment) {
      // A comment block without a CUESHEET entry leaves this empty, so a later comment block is
      // still searched; once one is found, the first stays.
      sheets.comment = CuesheetComment(file.Read(at, length, "a Vorbis comment block", 1 << 24), file);
    } else if (type == kCuesheet && !sheets.block) {
      sheets.block = file.Read(at, length, "a CUESHEET block", 1 << 24);
    } else if (length > file.Size() - at) {
      // A block that is stepped over is never read, so its length has to be checked here, before
      // `at` moves past the end of the file.
      file.Refuse("has a FLAC metadata block that claims more than the file holds");
    }
    at += length;
    if (last) break;
  }
  return sheets;
}

// The block (big-endian): a 128-byte catalog number, the lead-in in samples
// (8 bytes), a flags byte whose top bit marks a CD and 258 reserved bytes,
// the track count; then per track its offset in samples (8), number (1),
// ISRC (12), a flags byte (bit 7 data, bit 6 pre-emphasis), 13 reserved
// bytes and the index count; per index its offset from the track's in
// samples (8), number (1) and 3 reserved bytes. The last track is the
// lead-out.
cue::CueSheet SheetFromCuesheetBlock(std::string_view block, int rate, const TagReader& file) {
  FieldCursor fields(block, file, "CUESHEET block");
  if (rate <= 0 || rate % 75 != 0) {
    fields.Refuse("its sample rate " + std::to_string(rate) + " Hz does not divide into 75 sectors a second");
  }
  // At 44100 Hz a sector is 588 samples, at 48000 Hz 640. The check above also keeps this from
  // being zero, which the divisions below rely on.
  const std::uint64_t per_sector = static_cast<std::uint64_t>(rate) / 75;
  fields.Take(128);  // catalog number
  fields.Big(8);     // lead-in
  const bool cd = (fields.Big(1) & 0x80) != 0;
  fields.Take(258);
  const auto count = static_cast<int>(fields.Big(1));
  cue::CueSheet sheet;
  sheet.files.push_back({file.Path(), cue::FileType::Sound});
  bool lead_out = false;
  for (int t = 0; t < count; ++t) {
    const std::uint64_t offset = fields.Big(8);
    const auto number = static_cast<int>(fields.Big(1));
    fields.Take(12);  // ISRC
    const auto flags = static_cast<unsigned char>(fields.Big(1));
    fields.Take(13);
    const auto indexes = static_cast<int>(fields.Big(1));
    // The lead-out's number depends on the CD flag, so it is tested before the 1 to 99 range
    // check, which would refuse either value.
    if (number == (cd ? kLeadOutCd : kLeadOutOther)) {
      if (t + 1 != count) fields.Refuse("the lead-out is not its last track");
      // Each index takes 12 bytes: 8 of offset, 1 of number and 3 reserved.
      fields.Take(static_cast<std::size_t>(indexes) * 12);
      lead_out = true;
      break;
    }
    const std::string name = "track " + std::to_string(number);
    if (number < 1 || number > 99) fields.Refuse(name + " is not a number a CD track can have");
    cue::Track track;
    track.number = number;
    track.audio = (flags & 0x80) == 0;
    track.preemphasis = (flags & 0x40) != 0;
    for (int i = 0; i < indexes; ++i) {
      const std::uint64_t from_track = fields.Big(8);
      const auto index = static_cast<int>(fields.Big(1));
      fields.Take(3);
      // Both below 2^63, so their sum does not wrap.
      if (offset >> 62 != 0 || from_track >> 62 != 0 || (offset + from_track) / per_sector > kMaxSectors) {
        fields.Refuse(name + " lies beyond any CD's length");
      }
      const std::uint64_t sample = offset + from_track;
      if (sample % per_sector != 0) {
        fields.Refuse(name + " has index " + std::to_string(index) + " at sample " + std::to_string(sample) +
                      ", not on a sector boundary (" + std::to_string(per_sector) + " samples a sector)");
      }
      // Fits an int, since the limit above is 6,480,000 sectors. Sample 1176 at 588 a sector is
      // sector 2.
      const int sector = static_cast<int>(sample / per_sector);
      if (index > 99) fields.Refuse(name + " has index number " + std::to_string(index));
      // Within a track both the number and the sector must rise strictly; an equal value is
      // refused too.
      if (!track.indexes.empty() && (index <= track.indexes.back().number || sector <= track.indexes.back().offset)) {
        fields.Refuse(name + "'s index " + std::to_string(index) + " comes out of order");
      }
      // Equality passes here, unlike within a track. The track before always has an index to
      // compare with, as none is added without an index 01.
      if (!sheet.tracks.empty() && sector < sheet.tracks.back().Last().offset) {
        fields.Refuse(name + " starts before the track before it ends");
      }
      track.indexes.push_back({index, 0, sector});
    }
    const bool has_start = std::any_of(track.indexes.begin(), track.indexes.end(),
                                       [](const cue::Index& index) { return index.number == 1; });
    if (!has_start) fields.Refuse(name + " has no index 01");
    sheet.tracks.push_back(std::move(track));
  }
  if (!lead_out) fields.Refuse("it has no lead-out track");
  // Reached with a lead-out as the sole entry; a track count of zero is already refused for having
  // no lead-out.
  if (sheet.tracks.empty()) fields.Refuse("it lists no tracks");
  return sheet;
}

}  // namespace drives::flac
