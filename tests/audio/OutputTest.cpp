// The outputs QUORVANE_AUDIO can name, and how a bad setting or a missing
// sound server is reported.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "TempFolder.h"
#include "WarningLog.h"
#include "WavFile.h"
#include "audio/AudioOutput.h"

namespace {

using audio::AudioError;

// Builds the value from the last byte down, so the lowest address ends up as the lowest eight
// bits. With 44 AC 00 00 at offset 24, value goes 0, 0, 0xAC, 0xAC44, which is 44100. Nothing here
// checks the range, so the caller must know the bytes are there, and size can be 4 at most.
std::uint32_t Le(const std::vector<unsigned char>& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

// A file that cannot be opened comes back as an empty vector, not as an error, so callers check
// the size before they index.
std::vector<unsigned char> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WavOutput, HeaderDescribesTheSamplesWritten) {
  audio_test::TempFolder folder;
  const std::string path = folder / "out.wav";
  // Three sectors of 588 stereo frames: 1764 frames, 3528 samples.
  const std::vector<std::int16_t> samples = audio_test::ScriptedSamples(10, 13);
  {
    // The inner block destroys the output before the file is read. Neither Drain nor End is
    // called, so this also requires destruction alone to leave a complete header.
    auto output = audio::MakeWavOutput(path);
    EXPECT_EQ(output->Describe(), "wav:" + path);
    EXPECT_FALSE(output->PacesItself());
    // Two writes of unequal length, 1664 frames and then 100, so the header has to hold their sum.
    // Frames are counted in pairs of samples, which is why the second write starts 200 samples
    // from the end.
    output->Write(samples.data(), units::SampleFrames(static_cast<std::int64_t>(samples.size() / 2 - 100)));
    output->Write(samples.data() + samples.size() - 200, units::SampleFrames{100});
  }
  const std::vector<unsigned char> bytes = FileBytes(path);
  const std::uint32_t data_bytes = static_cast<std::uint32_t>(samples.size()) * 2;
  // An ASSERT, because the checks below index into the header and would run past the end of a
  // short file. Here it is 44 + 7056 = 7100 bytes.
  ASSERT_EQ(bytes.size(), 44 + data_bytes);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  // The RIFF size leaves out its own eight leading bytes: 44 - 8 = 36, plus the data.
  EXPECT_EQ(Le(bytes, 4, 4), 36 + data_bytes);
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Le(bytes, 16, 4), 16u);      // fmt chunk size
  EXPECT_EQ(Le(bytes, 20, 2), 1u);       // PCM
  EXPECT_EQ(Le(bytes, 22, 2), 2u);       // channels
  EXPECT_EQ(Le(bytes, 24, 4), 44100u);   // rate
  EXPECT_EQ(Le(bytes, 28, 4), 176400u);  // bytes a second
  EXPECT_EQ(Le(bytes, 32, 2), 4u);       // bytes a frame
  EXPECT_EQ(Le(bytes, 34, 2), 16u);      // bits
  EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
  EXPECT_EQ(Le(bytes, 40, 4), data_bytes);
  const std::vector<std::int16_t> read = audio_test::ReadWavSamples(path);
  EXPECT_EQ(read.size(), samples.size());
  EXPECT_EQ(read.front(), samples.front());
  EXPECT_EQ(read.back(), samples.back());
}

TEST(WavOutput, DrainLeavesAValidFileWhileTheOutputStaysOpen) {
  audio_test::TempFolder folder;
  const std::string path = folder / "open.wav";
  auto output = audio::MakeWavOutput(path);
  const std::vector<std::int16_t> samples = audio_test::ScriptedSamples(0, 2);
  const units::SampleFrames frames(static_cast<std::int64_t>(samples.size() / 2));
  output->Write(samples.data(), frames);
  output->Drain();
  EXPECT_EQ(audio_test::ReadWavSamples(path), samples);
  output->Write(samples.data(), frames);  // goes on after the header was written
  output->Drain();
  // The size doubles only if the second batch lands after the first, not over it.
  EXPECT_EQ(audio_test::ReadWavSamples(path).size(), 2 * samples.size());
}

TEST(WavOutput, RefusesALinkOrAFifoWhereTheFileGoes) {
  const test_support::TempFolder folder("quorvane-wav");
  const std::string victim = folder / "someone-elses.txt";
  { std::ofstream(victim) << "keep"; }
  const std::string link = folder / "out.wav";
  ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
  EXPECT_THROW(audio::MakeWavOutput(link), audio::AudioError);
  std::ifstream in(victim);
  // The throw alone would not show that the linked file was left alone: an open that truncated it
  // before refusing would leave it empty.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");

  const std::string fifo = folder / "fifo.wav";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto began = std::chrono::steady_clock::now();
  EXPECT_THROW(audio::MakeWavOutput(fifo), audio::AudioError);  // with no reader, once blocked in open for ever
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(1));
}

TEST(WavOutput, FailuresSayWhatAndWhy) {
  try {
    audio::MakeWavOutput("/nonexistent-folder/out.wav");
    // FAIL returns from the whole test, so the full-disk half runs only if this half threw.
    FAIL() << "a file was made in a missing folder";
  } catch (const AudioError& error) {
    EXPECT_STREQ(error.what(), "cannot create /nonexistent-folder/out.wav: No such file or directory");
  }
  // A full disk: /dev/full takes the open and refuses every write.
  try {
    // Opening and writing share one try block, so the error may come from either call; the text
    // "cannot write to" tells it from a failed creation.
    auto output = audio::MakeWavOutput("/dev/full");
    std::int16_t frame[2] = {1, 2};
    output->Write(frame, units::SampleFrames{1});
    FAIL() << "a write to a full disk succeeded";
  } catch (const AudioError& error) {
    EXPECT_STREQ(error.what(), "cannot write to /dev/full: No space left on device");
  }
}

TEST(OpenOutput, NamesTheOutputsAndRefusesAnythingElse) {
  audio_test::TempFolder folder;
  EXPECT_EQ(audio::OpenOutput("null")->Describe(), "null");
  EXPECT_EQ(audio::OpenOutput("wav:" + (folder / "x.wav"))->Describe(), "wav:" + (folder / "x.wav"));
  struct Case {
    std::string setting;
    std::string message;
  };
  // Names are matched by case, and "wav" without its colon is just an unknown name. "wav:" is
  // recognised but lacks a path, so it gets a message of its own.
  for (const Case& c : {Case{"alsa", "QUORVANE_AUDIO must be pulse, wav:PATH or null, not \"alsa\""},
                        Case{"Null", "QUORVANE_AUDIO must be pulse, wav:PATH or null, not \"Null\""},
                        Case{"wav", "QUORVANE_AUDIO must be pulse, wav:PATH or null, not \"wav\""},
                        Case{"wav:", "QUORVANE_AUDIO=wav: needs a file name, as in wav:/tmp/cd.wav"}}) {
    try {
      audio::OpenOutput(c.setting);
      // ADD_FAILURE, unlike FAIL, lets the remaining settings be tried.
      ADD_FAILURE() << c.setting << " was taken";
    } catch (const AudioError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

TEST(OpenOutput, AUserSettingThatNamesNoOutputIsWarnedOf) {
  test_support::WarningLog warnings;
  EXPECT_EQ(audio::OpenConfiguredOutput("null")->Describe(), "null");
  EXPECT_THROW(audio::OpenConfiguredOutput("nowhere"), AudioError);
  // Exactly one line: the good setting adds none, and the bad one is logged once as well as
  // thrown.
  EXPECT_EQ(warnings.Lines(),
            std::vector<std::string>{"QUORVANE_AUDIO must be pulse, wav:PATH or null, not \"nowhere\""});
}

// With no server to answer, the sound server's output is not opened, and
// says why; what then is for the program's setup to decide.
TEST(OpenOutput, WithoutASoundServerThePulseOutputIsRefused) {
  test_support::WarningLog warnings;
  for (const std::string setting : {"pulse", ""}) {
    try {
      // The explicit address names a socket that does not exist, so a sound server running on the
      // test machine cannot change the result.
      audio::OpenOutput(setting, "unix:/nonexistent/quorvane-no-server");
      ADD_FAILURE() << "opened \"" << setting << "\" with no server";
    } catch (const AudioError& error) {
      EXPECT_STREQ(error.what(), "no sound server answers (Connection refused)");
    }
  }
  // OpenOutput only throws; the logging seen in the test above belongs to OpenConfiguredOutput.
  EXPECT_TRUE(warnings.Lines().empty());
}

}  // namespace
