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

// Rising zero crossings of the left channel over one second from `sector`.
int CyclesInASecond(const std::vector<std::int16_t>& samples, int sector) {
  std::size_t first = static_cast<std::size_t>(sector) * drives::kSamplesPerSector;
  int cycles = 0;
  for (std::size_t i = first + 2; i < first + 2 * 44100; i += 2) {
    if (samples[i - 2] < 0 && samples[i] >= 0) ++cycles;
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

TEST(ImageLayouts, SoundFilesOfAnotherFormatAreRefused) {
  struct Case {
    const char* label;
    int subtype, rate, channels;
  };
  for (Case bad : {Case{"mono", SF_FORMAT_PCM_16, 44100, 1}, Case{"48 kHz", SF_FORMAT_PCM_16, 48000, 2},
                   Case{"24-bit", SF_FORMAT_PCM_24, 44100, 2}}) {
    TempFolder folder;
    drives_test::WriteSound(folder / "odd one.wav", SF_FORMAT_WAV, bad.subtype, bad.rate, bad.channels, 48000);
    drives_test::WriteText(folder / "disc.cue",
                           "FILE \"odd one.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    CueImageDrive drive(folder / "disc.cue");
    try {
      drive.Claim();
      ADD_FAILURE() << bad.label << " was accepted";
    } catch (const DriveError& error) {
      EXPECT_EQ(error.Fault(), DriveFault::BadImage) << bad.label;
      std::string message = error.what();
      EXPECT_NE(message.find("odd one.wav"), std::string::npos) << message;
      EXPECT_NE(message.find("44.1 kHz 16-bit stereo"), std::string::npos) << message;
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
