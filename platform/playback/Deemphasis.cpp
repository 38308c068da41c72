#include "playback/Deemphasis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace playback {
namespace {

// y[n] = kGain * (x[n] - kZero * x[n-1]) + kPole * y[n-1].
// A bilinear transform, even with its corners pre-warped, leaves 10 kHz
// 1.5 dB too low at 44.1 kHz, as the shelf's top lies close to the Nyquist
// frequency. The pole and zero here are instead fitted to the analog
// response, minimising the largest error in dB from 0 to 20 kHz: it stays
// within 0.21 dB (-0.33 dB at 1 kHz, -4.34 at 5, -7.65 at 10, -9.25 at 16),
// with the gain unity at 0 Hz. The tests hold the filter to the analog
// curve.
constexpr double kPole = 0.6145417;
constexpr double kZero = 0.1590835;
constexpr double kGain = (1 - kPole) / (1 - kZero);
// Below this a decaying state is silence: it is dropped before it becomes
// a denormal number, which is slow to compute with.
constexpr double kTiny = 1e-20;

std::int16_t ToSample(double value) {
  constexpr double kLow = std::numeric_limits<std::int16_t>::min();
  constexpr double kHigh = std::numeric_limits<std::int16_t>::max();
  return static_cast<std::int16_t>(std::lround(std::clamp(value, kLow, kHigh)));
}

}  // namespace

void DeemphasisFilter::Apply(std::int16_t* samples, SampleFrames frames) {
  const std::size_t count = audio::SamplesIn(frames);
  for (std::size_t i = 0; i < count; ++i) {
    Channel& channel = channels_[i % audio::kChannels];
    const double in = samples[i];
    double out = kGain * (in - kZero * channel.in) + kPole * channel.out;
    if (std::abs(out) < kTiny) out = 0;
    channel.in = in;
    channel.out = out;
    samples[i] = ToSample(out);
  }
}

TrackDeemphasis::TrackDeemphasis(const drives::TableOfContents& toc, bool enabled) {
  if (!enabled) return;
  for (const drives::Track& track : toc.tracks) {
    if (!track.audio || !track.preemphasis) continue;
    spans_.push_back({units::FirstFrameOf(track.start), units::FirstFrameOf(track.start + track.length)});
  }
}

void TrackDeemphasis::Apply(SampleFrames disc, std::int16_t* samples, SampleFrames frames) {
  const SampleFrames end = disc + frames;
  for (std::size_t s = 0; s < spans_.size(); ++s) {
    const SampleFrames from = std::max(disc, spans_[s].begin);
    const SampleFrames to = std::min(end, spans_[s].end);
    if (from >= to) continue;
    if (filtering_ != s || from != next_) filter_.Reset();
    filter_.Apply(samples + audio::SamplesIn(from - disc), to - from);
    filtering_ = s;
    next_ = to;
  }
}

}  // namespace playback
