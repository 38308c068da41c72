// One tone disc written as one BIN, a BIN per track, a WAVE per track and a
// FLAC per track must play as the same disc: the same table of contents and
// the same bytes, each track sounding its own tone.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "DiscWriter.h"
#include "ImageFiles.h"
#include "Tones.h"
#include "drives/CueImageDrive.h"

namespace {

using namespace units::literals;

using demo_disc::ImageFormat;
using drives::CueImageDrive;
using drives::DriveError;
using drives::DriveFault;
using drives::TableOfContents;
using drives_test::TempFolder;

TableOfContents ExpectedToc() {
  TableOfContents toc;
  units::Sectors start{0};
  int number = 1;
  const std::vector<demo_disc::DiscTrack> tracks = demo_disc::ToneTracks();
  for (const demo_disc::ToneSpec& tone : demo_disc::kTones) {
    toc.tracks.push_back({number, start, units::Sectors{tone.sectors}, true, {tracks[static_cast<std::size_t>(number - 1)].title, ""}});
    start += units::Sectors{tone.sectors};
    ++number;
  }
  toc.leadout = start;
  toc.text = {"Tones", "Quorvane"};  // as the disc tool writes them
  return toc;
}

struct Disc {
  TableOfContents toc;
  std::vector<std::int16_t> samples;
};

Disc ReadWholeDisc(ImageFormat format) {
  TempFolder folder;
  std::string cue = demo_disc::WriteDisc(folder.Path(), "tones", "Tones", demo_disc::ToneTracks(), format);
  CueImageDrive drive(cue);
  drive.Claim();
  Disc disc;
  disc.toc = drive.ReadToc();
  disc.samples = drives_test::ReadSectors(drive, 0, disc.toc.leadout.value());
  return disc;
}

// Cycles of the left channel over one second from `sector`: rises from
// below -1000 to above 1000, so that a lossy file's noise about zero does
// not count.
int CyclesInASecond(const std::vector<std::int16_t>& samples, int sector) {
  std::size_t first = static_cast<std::size_t>(sector) * drives::kSamplesPerSector;
  int cycles = 0;
  bool low = false;
  for (std::size_t i = first; i < first + 2 * 44100; i += 2) {
    if (samples[i] < -1000) low = true;
    if (low && samples[i] > 1000) {
      ++cycles;
      low = false;
    }
  }
  return cycles;
}

TEST(ImageLayouts, EveryLayoutIsTheSameDisc) {
  Disc bin = ReadWholeDisc(ImageFormat::Bin);
  ASSERT_EQ(bin.toc, ExpectedToc());
  // The disc holds exactly the audio the tool made, pregap included.
  std::vector<std::int16_t> made;
  for (const demo_disc::DiscTrack& track : demo_disc::ToneTracks()) {
    made.insert(made.end(), track.samples.begin(), track.samples.end());
  }
  ASSERT_EQ(bin.samples.size(), made.size());
  EXPECT_TRUE(bin.samples == made);
  for (std::size_t t = 0; t < bin.toc.tracks.size(); ++t) {
    EXPECT_NEAR(CyclesInASecond(bin.samples, bin.toc.tracks[t].start.value()), demo_disc::kTones[t].hz, 2) << "track " << t + 1;
  }
  // Track 2's pregap sits at the end of track 1.
  EXPECT_NEAR(CyclesInASecond(bin.samples, (bin.toc.tracks[1].start - 75_sectors).value()), demo_disc::kPregapHz, 2);

  for (ImageFormat format : {ImageFormat::BinPerTrack, ImageFormat::Wave, ImageFormat::Flac}) {
    Disc other = ReadWholeDisc(format);
    EXPECT_EQ(other.toc, bin.toc) << "format " << static_cast<int>(format);
    EXPECT_TRUE(other.samples == bin.samples) << "format " << static_cast<int>(format);
  }
}

// A play reads on from where its last read ended, which the FLAC files
// serve without seeking; a jump anywhere else must still land exactly.
TEST(ImageLayouts, FlacReadsInAnyOrderGiveTheDiscsSamples) {
  const Disc bin = ReadWholeDisc(ImageFormat::Bin);
  TempFolder folder;
  CueImageDrive drive(demo_disc::WriteDisc(folder.Path(), "tones", "Tones", demo_disc::ToneTracks(), ImageFormat::Flac));
  drive.Claim();
  auto expect_read = [&](int first, int count, const char* what) {
    const std::vector<std::int16_t> got = drives_test::ReadSectors(drive, first, count);
    const auto from = bin.samples.begin() + static_cast<std::ptrdiff_t>(first) * drives::kSamplesPerSector;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), from)) << what << ": sectors " << first << "+" << count;
  };
  // In play order, in chunks that straddle the ends of files.
  for (int first = 200; first < 560; first += 15) expect_read(first, 15, "in order");
  struct Jump {
    int first, count;
    const char* what;
  };
  for (const Jump& jump : {Jump{100, 7, "back into an earlier file"}, Jump{107, 3, "on from there"},
                           Jump{107, 3, "the same sectors again"}, Jump{700, 20, "forward into a later file"},
                           Jump{0, 1, "the first sector"}, Jump{bin.toc.leadout.value() - 1, 1, "the last sector"},
                           Jump{bin.toc.leadout.value() - 40, 40, "up to the end"}}) {
    expect_read(jump.first, jump.count, jump.what);
  }
}

// Every kind of sound file plays as the same disc: the same table of
// contents (an MP3's encoder delay and padding shift and lengthen nothing),
// each track its own tone, and the lossless kinds the same samples, or as
// near as resampling twice gives.
TEST(ImageLayouts, EverySoundFormatIsTheSameDisc) {
  const Disc bin = ReadWholeDisc(ImageFormat::Bin);
  struct Case {
    ImageFormat format;
    const char* label;
    double tolerance;  // of the root mean square difference; negative: lossy, compared by tone only
  };
  for (const Case& c : {Case{ImageFormat::Aiff24, "24-bit AIFF", 0}, Case{ImageFormat::WaveMono, "mono WAVE", 0},
                        Case{ImageFormat::Flac48k, "48 kHz FLAC", 4}, Case{ImageFormat::Mp3, "MP3", -1},
                        Case{ImageFormat::Mp3AsWave, "MP3 named WAVE", -1}, Case{ImageFormat::Opus, "Opus", -1},
                        Case{ImageFormat::Vorbis, "Ogg Vorbis", -1}}) {
    SCOPED_TRACE(c.label);
    const Disc other = ReadWholeDisc(c.format);
    ASSERT_EQ(other.toc, bin.toc);
    ASSERT_EQ(other.samples.size(), bin.samples.size());
    for (std::size_t t = 0; t < other.toc.tracks.size(); ++t) {
      // Half a second in, clear of any filter's start.
      EXPECT_NEAR(CyclesInASecond(other.samples, other.toc.tracks[t].start.value() + 37), demo_disc::kTones[t].hz, 2)
          << "track " << t + 1;
    }
    if (c.tolerance < 0) continue;
    double squares = 0;
    for (std::size_t i = 0; i < bin.samples.size(); i += 2) {
      // Mono holds the mean of the two channels, doubled.
      const int expected = c.format == ImageFormat::WaveMono ? (bin.samples[i] + bin.samples[i + 1]) / 2 : bin.samples[i];
      squares += std::pow(other.samples[i] - expected, 2) + std::pow(other.samples[i + 1] - (c.format == ImageFormat::WaveMono ? expected : bin.samples[i + 1]), 2);
    }
    EXPECT_LE(std::sqrt(squares / static_cast<double>(bin.samples.size())), c.tolerance);
  }
}

// A resampled or compressed file read from anywhere gives what a read from
// its start gives: seeks land exactly on the sector.
TEST(ImageLayouts, SeeksInResampledAndCompressedFilesLandOnTheSector) {
  for (ImageFormat format : {ImageFormat::Flac48k, ImageFormat::Mp3, ImageFormat::Opus}) {
    SCOPED_TRACE("format " + std::to_string(static_cast<int>(format)));
    TempFolder folder;
    CueImageDrive drive(demo_disc::WriteDisc(folder.Path(), "tones", "Tones", demo_disc::ToneTracks(), format));
    drive.Claim();
    const int leadout = drive.ReadToc().leadout.value();
    const std::vector<std::int16_t> whole = drives_test::ReadSectors(drive, 0, leadout);
    for (int first : {leadout - 1, 450, 3, 299, 301, 600, 0}) {
      const std::vector<std::int16_t> got = drives_test::ReadSectors(drive, first, 1);
      int worst = 0;
      for (std::size_t i = 0; i < got.size(); ++i) {
        worst = std::max(worst, std::abs(got[i] - whole[static_cast<std::size_t>(first) * drives::kSamplesPerSector + i]));
      }
      EXPECT_LE(worst, 2) << "sector " << first;
    }
  }
}

TEST(ImageLayouts, TruncatedFlacIsRefusedOrReadsAsAnError) {
  TempFolder folder;
  std::string cue = demo_disc::WriteDisc(folder.Path(), "tones", "Tones", demo_disc::ToneTracks(), ImageFormat::Flac);
  std::filesystem::resize_file(folder / "tones 03.flac", 3000);
  CueImageDrive drive(cue);
  try {
    drive.Claim();
    std::vector<std::int16_t> buffer(static_cast<std::size_t>(drives::kSamplesPerSector) * 100);
    drive.ReadAudio(drive.ReadToc().tracks[2].start + 100_sectors, 100_sectors, buffer.data());
    ADD_FAILURE() << "a truncated FLAC file read as if whole";
  } catch (const DriveError& error) {
    EXPECT_TRUE(error.Fault() == DriveFault::BadImage || error.Fault() == DriveFault::ReadError) << error.what();
  }
}

}  // namespace
