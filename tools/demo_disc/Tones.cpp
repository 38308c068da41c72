#include "Tones.h"

#include <cmath>
#include <numbers>

namespace demo_disc {
namespace {

// A sine from phase 0; the right channel a little softer so that swapped
// channels show.
void AppendSine(std::vector<std::int16_t>& samples, double hz, int sectors, double level) {
  long frames = static_cast<long>(sectors) * kFramesPerSector;
  for (long i = 0; i < frames; ++i) {
    double value = std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kSampleRate);
    samples.push_back(static_cast<std::int16_t>(std::lround(value * level * 32767.0)));
    samples.push_back(static_cast<std::int16_t>(std::lround(value * level * 0.8 * 32767.0)));
  }
}

}  // namespace

std::vector<DiscTrack> ToneTracks() {
  std::vector<DiscTrack> tracks;
  for (const ToneSpec& tone : kTones) {
    DiscTrack track;
    track.title = std::to_string(static_cast<int>(tone.hz)) + " Hz";
    track.pregap_sectors = tone.pregap_sectors;
    if (tone.pregap_sectors > 0) AppendSine(track.samples, kPregapHz, tone.pregap_sectors, 0.15);
    tracks.push_back(std::move(track));
  }
  // A track's TOC length runs to the next track's INDEX 01, so the next
  // track's pregap is cut from this track's tone.
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    int next_pregap = i + 1 < tracks.size() ? kTones[i + 1].pregap_sectors : 0;
    AppendSine(tracks[i].samples, kTones[i].hz, kTones[i].sectors - next_pregap, 0.5);
  }
  return tracks;
}

}  // namespace demo_disc
