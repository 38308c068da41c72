// Sound files holding their cue sheets, made by the real tools: a FLAC's
// CUESHEET block (metaflac --import-cuesheet-from) and CUESHEET comment
// (metaflac --set-tag-from-file), a WavPack's APEv2 Cuesheet item (wavpack
// -w), and a FLAC with none. The sheet read and the disc a drive makes of it,
// then damaged tags and blocks refused with their reasons.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "drives/CueImageDrive.h"
#include "drives/EmbeddedSheet.h"
#include "drives/ImageFile.h"

namespace {

using drives_test::TempFolder;

// Four seconds at 75 sectors each, so the latest index in the sheets below, 00:03:00 or sector
// 225, still has a second of sound after it.
constexpr int kSectors = 300;

// The sheet every CUESHEET block is imported from (metaflac checks it fits
// the file, so it names the file by any name): track 2 has a pregap and
// pre-emphasis.
const std::string kBlockSheet =
    "FILE \"rip.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    FLAGS PRE\n"
    "    INDEX 00 00:01:00\n    INDEX 01 00:01:50\n  TRACK 03 AUDIO\n    INDEX 01 00:03:00\n";
// The sheet the tags carry: another layout, a title, and a FILE naming a
// file that is not there.
const std::string kTagSheet =
    "TITLE \"Tagged\"\nFILE \"Some Other Name.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
    "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n";

// A file that cannot be opened gives an empty string, not an error.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The tools' output is thrown away, so a missing or failing tool shows only through its exit
// status. Throwing here stops a test from going on with a file that was not made.
void Run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// The lowest byte comes first: 44100 is 0xAC44, so in four bytes it gives 44 AC 00 00. `bytes` may
// be at most 4, the width of the value.
std::string LittleEndian(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
  return out;
}

// A WAVE of marked sectors (see ImageFiles.h), file id 1.
void WriteMarkedWave(const TempFolder& folder, const std::string& name) {
  drives_test::WriteMarkedBin(folder / "marked.raw", 1, kSectors);
  const std::string samples = ReadBytes(folder / "marked.raw");
  const auto size = static_cast<std::uint32_t>(samples.size());
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make 36, plus the samples. The format fields say PCM, 2 channels, 44100
  // frames a second, 176400 bytes a second, 4 bytes a frame and 16 bits a sample.
  drives_test::WriteText(folder / name, "RIFF" + LittleEndian(36 + size, 4) + "WAVEfmt " + LittleEndian(16, 4) +
                                            LittleEndian(1, 2) + LittleEndian(2, 2) + LittleEndian(44100, 4) +
                                            LittleEndian(44100 * 4, 4) + LittleEndian(4, 2) + LittleEndian(16, 2) +
                                            "data" + LittleEndian(size, 4) + samples);
}

// Which sheets the sound file carries. BlockAndBrokenComment pairs a good block with a comment
// that the sheet parser refuses; Nothing passes every tagging step by and leaves a bare FLAC.
enum class Made { Block, Comment, BlockAndComment, BlockAndBrokenComment, WavPack, Nothing };

// The sound file, made in `folder` the way `made` says.
std::string MakeSoundFile(const TempFolder& folder, Made made, const std::string& tag_sheet = kTagSheet) {
  WriteMarkedWave(folder, "rip.wav");
  drives_test::WriteText(folder / "block.cue", kBlockSheet);
  drives_test::WriteText(folder / "tag.cue", tag_sheet);
  drives_test::WriteText(folder / "broken.cue", "TRACK 01 AUDIO\n");
  // Paths are single-quoted for the shell, so the folder's path must not contain a single quote
  // itself. `/` binds tighter than `+`, so the path is joined before the quotes go on.
  const std::string wav = "'" + folder / "rip.wav" + "'";
  // WavPack takes its tag while encoding, so it returns before the metaflac steps, which work on
  // FLAC files only.
  if (made == Made::WavPack) {
    const std::string path = folder / "album.wv";
    Run("wavpack -q -y -w 'Cuesheet=@" + folder / "tag.cue" + "' " + wav + " -o '" + path + "'");
    return path;
  }
  const std::string path = folder / "album.flac";
  Run("flac -s -f -o '" + path + "' " + wav);
  // metaflac edits the finished FLAC in place, so these steps come after the encoding and can add
  // both a block and a comment to one file.
  if (made == Made::Block || made == Made::BlockAndComment || made == Made::BlockAndBrokenComment) {
    Run("metaflac '--import-cuesheet-from=" + folder / "block.cue" + "' '" + path + "'");
  }
  if (made == Made::Comment || made == Made::BlockAndComment) {
    Run("metaflac '--set-tag-from-file=CUESHEET=" + folder / "tag.cue" + "' '" + path + "'");
  }
  if (made == Made::BlockAndBrokenComment) {
    // Vorbis comment field names ignore case, so this names the same field as the upper-case form
    // above.
    Run("metaflac '--set-tag-from-file=cuesheet=" + folder / "broken.cue" + "' '" + path + "'");
  }
  return path;
}

// One sound file and what should be read from it. `starts` and `preemphasis` run in parallel, one
// entry a track.
struct Disc {
  std::string name;
  Made made;
  std::vector<int> starts;  // sectors
  std::vector<bool> preemphasis;
  std::string title;
};

// GoogleTest prints parameters through this, so a failure shows the case's name and not the raw
// bytes of the struct.
void PrintTo(const Disc& disc, std::ostream* out) { *out << disc.name; }

class EmbeddedSheetTest : public testing::TestWithParam<Disc> {
 protected:
  TempFolder folder_{"quorvane-embedded"};
};

// Checks the same expectations twice: on the sheet as parsed from the file, then on the disc a
// drive makes of it, down to the samples at each track's start.
TEST_P(EmbeddedSheetTest, SheetAndDisc) {
  const Disc& disc = GetParam();
  const std::string path = MakeSoundFile(folder_, disc.made);
  ASSERT_TRUE(drives::IsSoundFile(path));

  const drives::cue::CueSheet sheet = drives::SoundFileSheet(path);
  // Stops the test here, since the next line indexes the first file.
  ASSERT_EQ(sheet.files.size(), 1U);
  // The sheets name rip.wav or a file that does not exist, yet the sheet read must point at the
  // sound file that carries it.
  EXPECT_EQ(sheet.files[0].name, path);
  EXPECT_EQ(sheet.text.title, disc.title);
  std::vector<int> starts;
  std::vector<bool> preemphasis;
  for (const drives::cue::Track& track : sheet.tracks) {
    // A track's start is its INDEX 01: track 2 of the block sheet starts at 125, not at its
    // pregap's 75.
    starts.push_back(track.Start().offset);
    preemphasis.push_back(track.preemphasis);
  }
  EXPECT_EQ(starts, disc.starts);
  EXPECT_EQ(preemphasis, disc.preemphasis);

  drives::CueImageDrive drive(path);
  drive.Claim();
  ASSERT_TRUE(drive.MediaPresent());
  const drives::TableOfContents toc = drive.ReadToc();
  // The loop below indexes `disc.starts` by track, so a different count has to end the test.
  ASSERT_EQ(toc.tracks.size(), disc.starts.size());
  EXPECT_EQ(toc.leadout, units::Sectors{kSectors});
  EXPECT_EQ(toc.text.title, disc.title);
  for (std::size_t t = 0; t < toc.tracks.size(); ++t) {
    SCOPED_TRACE("track " + std::to_string(t + 1));
    // A track runs to the next one's start and the last to the end of the file. For the block
    // sheet that gives lengths of 125, 100 and 75, with track 2's pregap counted in track 1.
    const int end = t + 1 < disc.starts.size() ? disc.starts[t + 1] : kSectors;
    EXPECT_EQ(toc.tracks[t].start, units::Sectors{disc.starts[t]});
    EXPECT_EQ(toc.tracks[t].length, units::Sectors{end - disc.starts[t]});
    EXPECT_EQ(toc.tracks[t].preemphasis, disc.preemphasis[t]);
    const std::vector<std::int16_t> first = drives_test::ReadSectors(drive, disc.starts[t], 1);
    // The disc is one file from sector 0, so a sector's number on the disc is also the number
    // marked in it.
    EXPECT_EQ(drives_test::OriginOf(first.data()), (drives_test::Origin{1, disc.starts[t]}));
  }
  drive.Release();
}

// The starts are the sheets' times in sectors: 00:01:50 is 75 + 50 = 125, 00:03:00 is 225 and
// 00:02:00 is 150. The two layouts differ in track count, title and pre-emphasis, so a case shows
// which sheet was used.
INSTANTIATE_TEST_SUITE_P(
    Files, EmbeddedSheetTest,
    testing::Values(Disc{"FlacBlock", Made::Block, {0, 125, 225}, {false, true, false}, ""},
                    Disc{"FlacComment", Made::Comment, {0, 150}, {false, false}, "Tagged"},
                    Disc{"CommentWinsOverBlock", Made::BlockAndComment, {0, 150}, {false, false}, "Tagged"},
                    Disc{"BlockWhenCommentDoesNotParse", Made::BlockAndBrokenComment, {0, 125, 225},
                         {false, true, false}, ""},
                    Disc{"WavPackApeTag", Made::WavPack, {0, 150}, {false, false}, "Tagged"},
                    Disc{"FlacWithoutSheetIsOneTrack", Made::Nothing, {0}, {false}, ""}),
    [](const testing::TestParamInfo<Disc>& param) { return param.param.name; });

// Where the FLAC metadata block of `type` starts (its 4-byte header).
std::size_t FlacBlock(const std::string& bytes, int type) {
  // The blocks begin after the 4-byte "fLaC" marker.
  std::size_t at = 4;
  while (at + 4 <= bytes.size()) {
    const auto flags = static_cast<unsigned char>(bytes[at]);
    // The low seven bits of the first byte hold the type, the top bit marks the last block.
    if ((flags & 0x7F) == type) return at;
    if (flags & 0x80) break;
    // The length is 24 bits, highest byte first, and leaves out the 4-byte header. A first block
    // of 34 bytes moves `at` from 4 to 42.
    at += 4 + (static_cast<unsigned char>(bytes[at + 1]) << 16 | static_cast<unsigned char>(bytes[at + 2]) << 8 |
               static_cast<unsigned char>(bytes[at + 3]));
  }
  throw std::runtime_error("no FLAC block of type " + std::to_string(type));
}

// One way to spoil a sound file and a piece of the message that should come of it. `tag_sheet`
// matters only for the kinds that carry a tag.
struct Damage {
  std::string name;
  Made made;
  std::string tag_sheet;
  // Changes the file's bytes; null leaves them as made.
  void (*damage)(std::string& bytes);
  std::string reason;
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

// The header's 4 bytes, the catalogue number's 128, the lead-in's 8 and 259 of flags and reserved
// space put the count at 399, and track 1 right after it at 400.
constexpr std::size_t kCuesheetTracks = 4 + 128 + 8 + 259;  // the track count, from the block header

class DamagedSheetTest : public testing::TestWithParam<Damage> {
 protected:
  TempFolder folder_{"quorvane-embedded"};
};

// The fault, the file's path and the reason must all come out of the direct read; the drive's
// claim is checked for the reason. Any exception other than a DriveError escapes and fails the
// test.
TEST_P(DamagedSheetTest, IsRefusedWithItsReason) {
  const Damage& damage = GetParam();
  const std::string path = MakeSoundFile(folder_, damage.made, damage.tag_sheet);
  if (damage.damage) {
    std::string bytes = ReadBytes(path);
    damage.damage(bytes);
    drives_test::WriteText(path, bytes);
  }
  try {
    drives::SoundFileSheet(path);
    // FAIL returns from the test, so the drive below is tried only once the direct read has been
    // refused.
    FAIL() << "the sheet was read";
  } catch (const drives::DriveError& error) {
    EXPECT_EQ(error.Fault(), drives::DriveFault::BadImage);
    EXPECT_NE(std::string(error.what()).find("'" + path + "'"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find(damage.reason), std::string::npos) << error.what();
  }
  // The drive's claim tells the same reason.
  drives::CueImageDrive drive(path);
  try {
    drive.Claim();
    FAIL() << "the disc loaded";
  } catch (const drives::DriveError& error) {
    EXPECT_NE(std::string(error.what()).find(damage.reason), std::string::npos) << error.what();
  }
}

// A sheet inside one sound file can describe only that file, so this one is refused for its second
// FILE.
const std::string kTwoFiles = "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\nFILE \"b.wav\" WAVE\n"
                              "  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n";

// In BlockOffsetBetweenSectors the offset is 8 bytes, highest first, so adding 1 to its last byte
// turns 125 x 588 = 73500 samples into 73501. The three FF bytes claim a block of 16777215 bytes,
// far more than the 705600 bytes of sound encoded. ApeTagLargerThanTheFile writes the same number,
// lowest byte first, into the size field 12 bytes into the tag's 32-byte footer.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedSheetTest,
    testing::Values(
        Damage{"SheetNamingTwoFiles", Made::Comment, kTwoFiles, nullptr, "naming 2 files"},
        Damage{"CommentThatDoesNotParse", Made::Comment, "TRACK 01 AUDIO\n", nullptr, "(its CUESHEET comment)"},
        Damage{"BlockOffsetBetweenSectors", Made::Block, kTagSheet,
               [](std::string& bytes) {
                 // Track 2's offset (8 bytes after track 1's 36 and its index's 12) gains a sample.
                 bytes[FlacBlock(bytes, 5) + kCuesheetTracks + 1 + 36 + 12 + 7] += 1;
               },
               "not on a sector boundary (588 samples a sector)"},
        Damage{"BlockLongerThanTheFile", Made::Block, kTagSheet,
               [](std::string& bytes) { bytes.replace(FlacBlock(bytes, 5) + 1, 3, "\xFF\xFF\xFF"); },
               "claims more than the file holds"},
        Damage{"BlockWithMoreTracksThanItHolds", Made::Block, kTagSheet,
               [](std::string& bytes) { bytes[FlacBlock(bytes, 5) + kCuesheetTracks] = 60; },
               "damaged CUESHEET block"},
        Damage{"CommentLongerThanItsBlock", Made::Comment, kTagSheet,
               [](std::string& bytes) {
                 const std::size_t at = bytes.find("CUESHEET=");
                 // A comment's length stands in the 4 bytes before its text, lowest byte first, so
                 // this claims 65535 bytes. The explicit 4 is needed because the literal holds
                 // zeros, where a plain C string would end.
                 bytes.replace(at - 4, 4, "\xFF\xFF\x00\x00", 4);
               },
               "damaged Vorbis comment block"},
        Damage{"ApeTagLargerThanTheFile", Made::WavPack, kTagSheet,
               [](std::string& bytes) { bytes.replace(bytes.size() - 32 + 12, 4, "\xFF\xFF\xFF\x00", 4); },
               "APEv2 tag that claims more than the file holds"},
        Damage{"ApeItemRunningPastTheTag", Made::WavPack, kTagSheet,
               [](std::string& bytes) {
                 const std::size_t key = bytes.find("Cuesheet");
                 // An APEv2 item is its value's size, its flags, 4 bytes each, and then the key,
                 // so the size sits 8 bytes before the key. It becomes 65536.
                 bytes.replace(key - 8, 4, "\x00\x00\x01\x00", 4);
               },
               "value runs past the tag"}),
    [](const testing::TestParamInfo<Damage>& param) { return param.param.name; });

}  // namespace
