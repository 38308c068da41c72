// Rips in the formats libsndfile does not read here (WavPack, TTA, ALAC in
// MP4 and CAF, FLAC in Matroska), made at test time by ffmpeg and wavpack
// from a WAVE this writes, read through SoundImageFile: the same samples as
// the WAVE, seeks exact to the sample, and a sheet of one file per track
// that plays through its track boundaries without a gap.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "drives/CueImageDrive.h"
#include "drives/ImageFile.h"

extern char** environ;

namespace {

using drives::CueImageDrive;
using drives::DriveError;
using drives::DriveFault;
using drives::SoundImageFile;
using drives_test::TempFolder;

// Stereo samples no encoder can make much of: two tones a little apart, a
// noise that differs by channel, and full-scale peaks now and then.
std::vector<std::int16_t> Signal(long long frames, unsigned seed) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * 2);
  unsigned noise = seed;
  for (long long f = 0; f < frames; ++f) {
    noise = noise * 1664525u + 1013904223u;
    const int jitter = static_cast<int>(noise >> 20) - 2048;
    const double t = static_cast<double>(f) / 44100.0;
    int left = static_cast<int>(20000 * std::sin(2 * M_PI * 441.7 * t)) + jitter;
    int right = static_cast<int>(14000 * std::sin(2 * M_PI * 1234.5 * t + seed)) - jitter / 2;
    if (f % 9973 == 5) left = 32767, right = -32768;
    samples[static_cast<std::size_t>(f) * 2] = static_cast<std::int16_t>(std::clamp(left, -32768, 32767));
    samples[static_cast<std::size_t>(f) * 2 + 1] = static_cast<std::int16_t>(std::clamp(right, -32768, 32767));
  }
  return samples;
}

void WriteWave(const std::string& path, const std::vector<std::int16_t>& samples) {
  auto le = [](std::ofstream& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  const auto data = static_cast<std::uint32_t>(samples.size() * 2);
  std::ofstream out(path, std::ios::binary);
  out << "RIFF";
  le(out, 36 + data, 4);
  out << "WAVEfmt ";
  le(out, 16, 4), le(out, 1, 2), le(out, 2, 2), le(out, 44100, 4), le(out, 44100 * 4, 4), le(out, 4, 2), le(out, 16, 2);
  out << "data";
  le(out, data, 4);
  for (std::int16_t s : samples) le(out, static_cast<std::uint16_t>(s), 2);
  ASSERT_TRUE(out.good()) << path;
}

// Runs a tool to its end; a missing tool or a failure fails the test.
void RunTool(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(spawned, 0) << args[0] << " cannot be run";
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << args[0] << " failed on " << args[args.size() - 2];
}

struct RipFormat {
  const char* label;
  const char* extension;
  std::vector<std::string> (*command)(const std::string& wave, const std::string& out);
};

std::vector<std::string> FfmpegTo(const char* codec, const std::string& wave, const std::string& out) {
  return {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", wave, "-c:a", codec, out};
}

const RipFormat kRipFormats[] = {
    {"WavPack by ffmpeg", "wv", [](const std::string& w, const std::string& o) { return FfmpegTo("wavpack", w, o); }},
    {"WavPack by wavpack", "wv",
     [](const std::string& w, const std::string& o) { return std::vector<std::string>{"wavpack", "-q", "-y", w, "-o", o}; }},
    {"TTA", "tta", [](const std::string& w, const std::string& o) { return FfmpegTo("tta", w, o); }},
    {"ALAC in MP4", "m4a", [](const std::string& w, const std::string& o) { return FfmpegTo("alac", w, o); }},
    {"ALAC in CAF", "caf", [](const std::string& w, const std::string& o) { return FfmpegTo("alac", w, o); }},
    // Matroska stamps and counts in milliseconds, not frames.
    {"FLAC in Matroska", "mka", [](const std::string& w, const std::string& o) { return FfmpegTo("flac", w, o); }},
};

// `samples` as a file of `format` at `folder/name.<extension>`.
std::string Encode(const TempFolder& folder, const RipFormat& format, const std::string& name,
                   const std::vector<std::int16_t>& samples) {
  const std::string wave = folder / (name + ".wav");
  const std::string out = folder / (name + "." + format.extension);
  WriteWave(wave, samples);
  RunTool(format.command(wave, out));
  return out;
}

std::vector<std::int16_t> ReadAll(SoundImageFile& file) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(file.Frames()) * 2);
  constexpr int kOddChunk = 3001;
  for (long long at = 0; at < file.Frames(); at += kOddChunk) {
    std::vector<std::int16_t> chunk(kOddChunk * 2);
    file.ReadFrames(at, kOddChunk, chunk.data());
    std::copy_n(chunk.begin(), std::min<long long>(kOddChunk, file.Frames() - at) * 2, samples.begin() + at * 2);
  }
  return samples;
}

class RipFormats : public testing::TestWithParam<RipFormat> {};

TEST_P(RipFormats, DecodeToTheWaveTheyWereMadeFrom) {
  TempFolder folder;
  constexpr long long kFrames = 150'001;  // not a whole number of any format's blocks
  const std::vector<std::int16_t> original = Signal(kFrames, 7);
  SoundImageFile file(Encode(folder, GetParam(), "whole", original));
  ASSERT_EQ(file.Frames(), kFrames);
  EXPECT_TRUE(ReadAll(file) == original);
}

TEST_P(RipFormats, SeeksLandOnTheSample) {
  TempFolder folder;
  constexpr long long kFrames = 200'000;
  const std::vector<std::int16_t> original = Signal(kFrames, 3);
  SoundImageFile file(Encode(folder, GetParam(), "seeks", original));
  constexpr int kRead = 1500;
  for (long long first : {kFrames - 1, 123'457LL, 1LL, 4095LL, 4097LL, 73'729LL, 99'999LL, kFrames - kRead, 0LL, 46'080LL}) {
    std::vector<std::int16_t> got(kRead * 2);
    file.ReadFrames(first, kRead, got.data());
    const long long held = std::min<long long>(kRead, kFrames - first);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + held * 2, original.begin() + first * 2)) << "from frame " << first;
    EXPECT_TRUE(std::all_of(got.begin() + held * 2, got.end(), [](std::int16_t s) { return s == 0; })) << "from frame " << first;
  }
}

TEST_P(RipFormats, TrackPerFileSheetPlaysWithoutGaps) {
  TempFolder folder;
  const int sectors[] = {75, 101, 64};
  std::vector<std::int16_t> disc;
  std::string sheet;
  for (int t = 0; t < 3; ++t) {
    const std::vector<std::int16_t> track = Signal(sectors[t] * 588LL, 11 + static_cast<unsigned>(t));
    const std::string name = "track " + std::to_string(t + 1);
    Encode(folder, GetParam(), name, track);
    disc.insert(disc.end(), track.begin(), track.end());
    sheet += "FILE \"" + name + "." + GetParam().extension + "\" WAVE\n  TRACK 0" + std::to_string(t + 1) +
             " AUDIO\n    INDEX 01 00:00:00\n";
  }
  drives_test::WriteText(folder / "disc.cue", sheet);
  CueImageDrive drive(folder / "disc.cue");
  drive.Claim();
  ASSERT_EQ(drive.ReadToc().leadout.value(), 75 + 101 + 64);
  // Across each boundary, then the whole disc in one read.
  for (int first : {70, 170, 0}) {
    const int count = first == 0 ? 240 : 10;
    const std::vector<std::int16_t> got = drives_test::ReadSectors(drive, first, count);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), disc.begin() + first * drives::kSamplesPerSector))
        << count << " sectors from sector " << first;
  }
}

// Named alone, as on the command line, a rip with no sheet inside is a disc
// of one track spanning the file.
TEST_P(RipFormats, NamedAloneIsADiscOfOneTrack) {
  TempFolder folder;
  constexpr int kSectors = 50;
  const std::vector<std::int16_t> original = Signal(kSectors * 588LL, 13);
  CueImageDrive drive(Encode(folder, GetParam(), "alone", original));
  drive.Claim();
  const drives::TableOfContents toc = drive.ReadToc();
  ASSERT_EQ(toc.tracks.size(), 1U);
  EXPECT_EQ(toc.leadout.value(), kSectors);
  EXPECT_TRUE(drives_test::ReadSectors(drive, 0, kSectors) == original);
}

INSTANTIATE_TEST_SUITE_P(Made, RipFormats, testing::ValuesIn(kRipFormats), [](const testing::TestParamInfo<RipFormat>& param) {
  std::string name = param.param.label;
  std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
  return name;
});

// The kind of file is told by its content, not its name.
TEST(RipFiles, WavPackNamedFlacOpens) {
  TempFolder folder;
  const std::vector<std::int16_t> original = Signal(30'000, 5);
  const std::string wavpack = Encode(folder, kRipFormats[1], "rip", original);
  std::filesystem::rename(wavpack, folder / "rip.flac");
  SoundImageFile file(folder / "rip.flac");
  ASSERT_EQ(file.Frames(), 30'000);
  EXPECT_TRUE(ReadAll(file) == original);
}

// A WavPack file cut short or with bytes overwritten is refused, or its
// reads fail, with an error naming the file: never a crash nor wrong sound
// given as right.
TEST(RipFiles, DamagedWavPackIsAClearError) {
  TempFolder folder;
  const std::vector<std::int16_t> original = Signal(100'000, 9);
  const std::string good = Encode(folder, kRipFormats[1], "rip", original);
  const auto bytes = static_cast<std::streamoff>(std::filesystem::file_size(good));
  struct Damage {
    const char* label;
    void (*apply)(const std::string& path, std::streamoff bytes);
  };
  const Damage damages[] = {
      {"cut short", [](const std::string& path, std::streamoff size) { std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size / 2)); }},
      {"overwritten", [](const std::string& path, std::streamoff size) {
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(size / 2);
         for (int i = 0; i < 64; ++i) file.put(static_cast<char>(0x5A ^ i));
       }},
      {"header overwritten", [](const std::string& path, std::streamoff) {
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(4);
         for (int i = 0; i < 24; ++i) file.put(static_cast<char>(0xFF));
       }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.label);
    const std::string path = folder / (std::string("damaged ") + damage.label + ".wv");
    std::filesystem::copy_file(good, path);
    damage.apply(path, bytes);
    try {
      SoundImageFile file(path);
      ReadAll(file);
      ADD_FAILURE() << "a damaged WavPack file read as if whole";
    } catch (const DriveError& error) {
      EXPECT_TRUE(error.Fault() == DriveFault::BadImage || error.Fault() == DriveFault::ReadError) << error.what();
      EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
  }
}

// A lossy file's encoder delay and padding are not sound: AAC in MP4 is as
// long as the WAVE it was made from (ffmpeg's MP4 declares a few frames
// fewer; with its padding it would hold a whole block of 1,024 more) and
// its tone starts in time.
TEST(RipFiles, AacKeepsNoEncoderDelayOrPadding) {
  TempFolder folder;
  constexpr long long kFrames = 100'000;
  std::vector<std::int16_t> click(kFrames * 2, 0);
  for (long long f = 44'100; f < kFrames; ++f) {
    const auto s = static_cast<std::int16_t>(16000 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(f) / 44100.0));
    click[f * 2] = s, click[f * 2 + 1] = s;
  }
  const std::string wave = folder / "aac.wav";
  WriteWave(wave, click);
  RunTool(FfmpegTo("aac", wave, folder / "aac.m4a"));
  SoundImageFile file(folder / "aac.m4a");
  EXPECT_NEAR(static_cast<double>(file.Frames()), kFrames, 100);
  const std::vector<std::int16_t> got = ReadAll(file);
  // Where the tone starts: a delay would show as a late onset.
  long long onset = 0;
  while (onset < file.Frames() && std::abs(got[static_cast<std::size_t>(onset) * 2]) < 4000) ++onset;
  EXPECT_NEAR(static_cast<double>(onset), 44'100, 40);
}

}  // namespace

// A read after a seek in a lossy file gives what reading on from the start
// gives there (to the decoder's noise): AAC in MP4, whose first packet
// primes the decoder, and WMA in ASF, whose time stamps are whole
// milliseconds (WMA Lossless goes the same way). Tones only: AAC fills
// noisy bands with noise of its own, different on every decode, and even
// tones get a little.
TEST(RipFiles, LossySeeksLandOnTheSample) {
  TempFolder folder;
  constexpr long long kFrames = 120'000;
  std::vector<std::int16_t> tones(kFrames * 2);
  for (long long f = 0; f < kFrames; ++f) {
    const double t = static_cast<double>(f) / 44100.0;
    tones[f * 2] = static_cast<std::int16_t>(9000 * std::sin(2 * M_PI * 441.3 * t) + 5000 * std::sin(2 * M_PI * 1703.0 * t));
    tones[f * 2 + 1] = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * 662.0 * t));
  }
  WriteWave(folder / "tones.wav", tones);
  for (const char* codec : {"aac", "wmav2"}) {
    SCOPED_TRACE(codec);
    const std::string path = folder / (std::string("tones.") + (codec == std::string("aac") ? "m4a" : "wma"));
    RunTool(FfmpegTo(codec, folder / "tones.wav", path));
    SoundImageFile file(path);
    const std::vector<std::int16_t> whole = ReadAll(file);
    constexpr int kRead = 1200;
    for (long long first : {77'777LL, 3LL, 40'961LL, 12'345LL}) {
      std::vector<std::int16_t> got(kRead * 2);
      file.ReadFrames(first, kRead, got.data());
      int worst = 0;
      for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - whole[static_cast<std::size_t>(first) * 2 + i]));
      // A frame out would differ by hundreds (these tones move that much
      // from one sample to the next); AAC's noise bands, a few tens.
      EXPECT_LE(worst, 64) << "from frame " << first;
    }
  }
}

// WMA (the container WMA Lossless comes in; Debian's ffmpeg writes only the
// lossy kind) named alone is a disc too, not taken for a cue sheet.
TEST(RipFiles, WmaNamedAloneIsADiscOfOneTrack) {
  TempFolder folder;
  const std::string wave = folder / "wma.wav";
  WriteWave(wave, Signal(588 * 100, 17));
  RunTool(FfmpegTo("wmav2", wave, folder / "rip.wma"));
  CueImageDrive drive(folder / "rip.wma");
  drive.Claim();
  const drives::TableOfContents toc = drive.ReadToc();
  ASSERT_EQ(toc.tracks.size(), 1U);
  EXPECT_NEAR(toc.leadout.value(), 100, 2);
}
