// De-emphasis: the filter against the analog 50/15 us curve, the same sound
// whether fed at once or in pieces, and, in a play on the virtual clock,
// only pre-emphasised tracks filtered, each from its own start and from a
// seek, and nothing filtered with the setting off.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "ScriptedDrive.h"
#include "VirtualClock.h"
#include "WarningLog.h"
#include "WavFile.h"
#include "audio/AudioOutput.h"
#include "events/EventLoop.h"
#include "playback/AudioTransport.h"
#include "playback/Deemphasis.h"
#include "playback/Reaper.h"

namespace {

using units::SampleFrames;
using units::Sectors;
using namespace units::literals;
using audio_test::FirstDifference;
using audio_test::ScriptedSamples;

constexpr double kRate = 44100;

// The analog shelf's gain at `hertz`, in dB.
double AnalogGainDb(double hertz) {
  const std::complex<double> s(0, 2 * std::numbers::pi * hertz);
  return 20 * std::log10(std::abs((1.0 + s * 15e-6) / (1.0 + s * 50e-6)));
}

// `frames` frames of a tone, left and right alike.
std::vector<std::int16_t> Tone(double hertz, double amplitude, int frames) {
  std::vector<std::int16_t> samples;
  for (int i = 0; i < frames; ++i) {
    const double at = 2 * std::numbers::pi * hertz * i / kRate;
    const auto value = static_cast<std::int16_t>(std::lround(amplitude * std::sin(at)));
    samples.insert(samples.end(), {value, value});
  }
  return samples;
}

double Rms(const std::vector<std::int16_t>& samples, std::size_t from) {
  double sum = 0;
  for (std::size_t i = from; i < samples.size(); ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / static_cast<double>(samples.size() - from));
}

std::vector<std::int16_t> Filtered(std::vector<std::int16_t> samples) {
  playback::DeemphasisFilter filter;
  filter.Apply(samples.data(), SampleFrames{static_cast<std::int64_t>(samples.size() / 2)});
  return samples;
}

TEST(Deemphasis, FollowsTheAnalogCurve) {
  const struct {
    double hertz;
    double analog_db;  // the curve's own figure, to show the table's sense
  } cases[] = {{1000, -0.37}, {5000, -4.53}, {10000, -7.60}, {16000, -9.04}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hertz);
    ASSERT_NEAR(AnalogGainDb(c.hertz), c.analog_db, 0.01);
    const std::vector<std::int16_t> in = Tone(c.hertz, 20000, 44100);
    const std::vector<std::int16_t> out = Filtered(in);
    // The first tenth of a second left out: the filter settles in far less.
    const double gain_db = 20 * std::log10(Rms(out, 8820) / Rms(in, 8820));
    EXPECT_NEAR(gain_db, c.analog_db, 0.25);
  }
}

TEST(Deemphasis, SoundFedInPiecesComesOutAsFedAtOnce) {
  std::vector<std::int16_t> in = Tone(7000, 30000, 5000);
  const std::vector<std::int16_t> once = Filtered(in);
  playback::DeemphasisFilter filter;
  std::size_t at = 0;
  for (int piece : {1, 2, 587, 588, 1176, 3, 1000}) {
    filter.Apply(in.data() + at, SampleFrames{piece});
    at += static_cast<std::size_t>(piece) * 2;
  }
  filter.Apply(in.data() + at, SampleFrames{static_cast<std::int64_t>((in.size() - at) / 2)});
  EXPECT_EQ(FirstDifference(in, once), "");
}

// A full-scale square wave of long half-periods: each half-period settles
// on the rail it holds, rounded to it exactly, never wrapped to the other.
TEST(Deemphasis, SettlesOnTheRailsOfAFullScaleSquareWave) {
  constexpr int kHalf = 60;
  std::vector<std::int16_t> in;
  for (int i = 0; i < 20 * kHalf; ++i) {
    const std::int16_t value = (i / kHalf) % 2 ? std::int16_t{-32768} : std::int16_t{32767};
    in.insert(in.end(), {value, value});
  }
  const std::vector<std::int16_t> out = Filtered(in);
  for (int half = 0; half < 20; ++half) {
    const auto last = static_cast<std::size_t>((half + 1) * kHalf - 1) * 2;
    EXPECT_EQ(out[last], in[last]) << "half-period " << half;
    EXPECT_EQ(out[last + 1], in[last + 1]) << "half-period " << half;
  }
}

// A play on the virtual clock into a WAV file.
class DeemphasisInPlay : public ::testing::Test {
 protected:
  // Three tracks of 30 sectors; `flagged` are pre-emphasised.
  void Load(const std::vector<int>& flagged, playback::PlaySettings settings = {}) {
    disc = test_support::AudioDisc({30, 30, 30});
    for (int number : flagged) disc.tracks[static_cast<std::size_t>(number - 1)].preemphasis = true;
    drive = std::make_shared<test_support::ScriptedDrive>(disc);
    drive->Claim();
    player = playback::MakeAudioTransport(drive, audio::MakeWavOutput(wav), loop, std::make_shared<playback::Reaper>(),
                                          settings);
  }

  // Plays from `from` to the end; what was written.
  std::vector<std::int16_t> PlayFrom(Sectors from) {
    player->Play(from, disc.leadout);
    for (int step = 0; step < 40; ++step) {
      clock.Set(clock.Now() + events::Micros{100000});
      loop.ProcessPending();
    }
    EXPECT_FALSE(player->Playing());
    player.reset();
    return audio_test::ReadWavSamples(wav);
  }

  // The disc's sectors [first, end), filtered as one piece from a fresh start.
  static std::vector<std::int16_t> FilteredFresh(int first, int end) { return Filtered(ScriptedSamples(first, end)); }

  static std::vector<std::int16_t> Joined(std::initializer_list<std::vector<std::int16_t>> pieces) {
    std::vector<std::int16_t> all;
    for (const auto& piece : pieces) all.insert(all.end(), piece.begin(), piece.end());
    return all;
  }

  audio_test::TempFolder folder;
  const std::string wav = folder / "out.wav";
  events::VirtualClock clock;
  events::EventLoop loop{clock};
  test_support::WarningLog warnings;
  drives::TableOfContents disc;
  std::shared_ptr<test_support::ScriptedDrive> drive;
  std::unique_ptr<playback::Transport> player;
};

// Tracks 2 and 3 flagged: track 1 is the disc's own samples, and the filter
// starts afresh at track 3's start though track 2 was filtered too.
TEST_F(DeemphasisInPlay, OnlyFlaggedTracksAreFilteredEachFromItsStart) {
  Load({2, 3});
  const std::vector<std::int16_t> written = PlayFrom(0_sectors);
  EXPECT_EQ(FirstDifference(written, Joined({ScriptedSamples(0, 30), FilteredFresh(30, 60), FilteredFresh(60, 90)})),
            "");
  EXPECT_NE(FirstDifference(written, ScriptedSamples(0, 90)), "");
}

// A play from the middle of a flagged track (a seek) starts the filter there.
TEST_F(DeemphasisInPlay, APlayFromASeekStartsTheFilterAfresh) {
  Load({1});
  const std::vector<std::int16_t> written = PlayFrom(12_sectors);
  EXPECT_EQ(FirstDifference(written, Joined({FilteredFresh(12, 30), ScriptedSamples(30, 90)})), "");
}

TEST_F(DeemphasisInPlay, TheSettingOffLeavesFlaggedTracksAsTheyAre) {
  Load({1, 2, 3}, playback::PlaySettings{.deemphasis = false});
  EXPECT_EQ(FirstDifference(PlayFrom(0_sectors), ScriptedSamples(0, 90)), "");
}

}  // namespace
