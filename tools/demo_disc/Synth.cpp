/*
 * Renders notes into two float buffers, left and right, and turns them into 16-bit CD samples.
 * Note and Chord add to the buffers, so notes may overlap freely and the sum may go far above 1;
 * Finish brings it back into range. Echo reads and changes the whole mix, so it belongs after the
 * notes and before Finish. Plucks draw on one running noise state, which makes their sound depend
 * on the order of the calls, yet identical from run to run.
 */
#include "Synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "DiscWriter.h"

namespace demo_disc {
namespace {

constexpr double kTau = 2.0 * std::numbers::pi;

// Note 69 is 440 Hz and twelve steps double it, so 57 gives 220. Dividing by 12.0 keeps the
// fractions that an integer division would lose.
double NoteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Attack, decay to sustain, release after `held` seconds; `t` in seconds.
double Adsr(double t, double held, double attack, double decay, double sustain, double release) {
  double level;
  if (t < attack) {
    level = t / attack;
  } else if (t < attack + decay) {
    level = 1.0 - (1.0 - sustain) * (t - attack) / decay;
  } else {
    level = sustain;
  }
  // The release scales whatever level the earlier stages give, so a note let go during its attack
  // doesn't jump. For a bass note held 0.5 s, t = 0.56 is halfway through the 0.12 s release: 0.7
  // * 0.5 = 0.35.
  if (t > held) level *= std::max(0.0, 1.0 - (t - held) / release);
  return level;
}

}  // namespace

// right_ takes its size from left_, which relies on left_ being declared first in the class.
Mix::Mix(double bpm, double seconds)
    : seconds_per_beat_(60.0 / bpm),
      left_(static_cast<std::size_t>(seconds * kSampleRate), 0.0f),
      right_(left_.size(), 0.0f) {}

void Mix::Note(Voice voice, double beat, double beats, int note, double level, double pan) {
  const double hz = NoteHz(note);
  const double held = beats * seconds_per_beat_;
  // Seconds rendered after the note is let go. It must cover the voice's release or the sound is
  // cut with a click: the pad releases in 1.4 s, the bell in 2.0 + 0.5.
  double tail = 0.3;
  if (voice == Voice::Pad) tail = 1.5;
  if (voice == Voice::Bell || voice == Voice::Pluck) tail = 2.5;
  const auto start = static_cast<std::size_t>(beat * seconds_per_beat_ * kSampleRate);
  const auto length = static_cast<std::size_t>((held + tail) * kSampleRate);

  // Karplus-Strong string for the pluck: a burst of noise in a delay line.
  std::vector<float> string;
  std::size_t string_at = 0;
  if (voice == Voice::Pluck) {
    // The delay line holds one period of the note in whole samples, 100 for 440 Hz.
    string.resize(static_cast<std::size_t>(kSampleRate / hz));
    for (float& s : string) {
      noise_ = noise_ * 1664525u + 1013904223u;
      // The shift leaves 24 bits, which the division and subtraction map to -1 up to just under 1.
      s = static_cast<float>((noise_ >> 8) / 8388608.0 - 1.0);
    }
    // A softened burst gives a warm nylon pluck rather than a harsh one.
    for (int pass = 0; pass < 3; ++pass) {
      for (std::size_t k = 1; k < string.size(); ++k) string[k] = 0.5f * (string[k] + string[k - 1]);
    }
  }
  double lowpass = 0.0;

  // A note running past the end of the mix is cut there, and one starting beyond it adds nothing.
  for (std::size_t i = 0; i < length && start + i < left_.size(); ++i) {
    double t = static_cast<double>(i) / kSampleRate;
    double phase = kTau * hz * t;
    double value = 0.0;
    switch (voice) {
      case Voice::ElectricPiano: {
        // Two-operator FM: a bright strike that mellows as it rings.
        double index = 0.2 + 1.6 * std::exp(-t * 3.0);
        value = std::sin(phase + index * std::sin(phase)) * Adsr(t, held, 0.004, 1.2, 0.35, 0.3);
        // Stands outside the envelope and fades by itself, to about 2% after 0.1 s.
        value += 0.15 * std::sin(phase * 14.0) * std::exp(-t * 40.0);  // the tine's knock
        break;
      }
      case Voice::Pluck: {
        std::size_t next = (string_at + 1) % string.size();
        float out = string[string_at];
        // Averages neighbouring samples and loses 0.6% on each trip round the line, so high
        // overtones die first and the string fades. The old value has to be read into `out` before
        // this overwrites it.
        string[string_at] = 0.497f * (string[string_at] + string[next]);
        string_at = next;
        // The string has no envelope, so the last 0.05 s are ramped down to zero.
        value = out * std::min(1.0, (held + tail - t) / 0.05);
        break;
      }
      case Voice::Bass: {
        double raw = std::sin(phase) + 0.35 * std::sin(2.0 * phase) + 0.1 * std::sin(3.0 * phase);
        value = std::tanh(1.2 * raw) * Adsr(t, held, 0.01, 0.25, 0.7, 0.12);
        break;
      }
      case Voice::Pad: {
        // Three slightly detuned soft saws, smoothed.
        double raw = 0.0;
        for (double detune : {0.997, 1.0, 1.003}) {
          for (int harmonic = 1; harmonic <= 6; ++harmonic) {
            raw += std::sin(phase * detune * harmonic) / (harmonic * 3.0);
          }
        }
        // The filter's state carries over from sample to sample, which is why it is declared
        // outside the loop.
        lowpass += 0.08 * (raw - lowpass);
        value = lowpass * Adsr(t, held, 0.9, 0.5, 0.8, 1.4);
        break;
      }
      case Voice::Bell: {
        double index = 2.0 * std::exp(-t * 2.0);
        value = std::sin(phase + index * std::sin(phase * 3.5)) * std::exp(-t * 1.6) * Adsr(t, held + 2.0, 0.002, 0.1, 1.0, 0.5);
        break;
      }
    }
    value *= level;
    // Equal-power panning: the squares of the two gains add up to 1, so loudness stays even across
    // the stereo field. Centre gives 0.707 on both sides; a pan outside -1..1 would take the root
    // of a negative number.
    left_[start + i] += static_cast<float>(value * std::sqrt(0.5 * (1.0 - pan)));
    right_[start + i] += static_cast<float>(value * std::sqrt(0.5 * (1.0 + pan)));
  }
}

void Mix::Chord(Voice voice, double beat, double beats, const std::vector<int>& notes, double level, double pan) {
  // Dividing by the root of the count keeps big chords from drowning small ones: four notes at
  // 0.45 play at 0.225 each.
  for (int note : notes) Note(voice, beat, beats, note, level / std::sqrt(static_cast<double>(notes.size())), pan);
}

void Mix::Echo(double beats, double feedback, double wet) {
  auto delay = static_cast<std::size_t>(beats * seconds_per_beat_ * kSampleRate);
  std::vector<float> echo_left(left_.size(), 0.0f), echo_right(left_.size(), 0.0f);
  for (std::size_t i = delay; i < left_.size(); ++i) {
    // Each repeat crosses to the other side.
    echo_left[i] = static_cast<float>(right_[i - delay] + feedback * echo_right[i - delay]);
    echo_right[i] = static_cast<float>(left_[i - delay] + feedback * echo_left[i - delay]);
  }
  // Mixed in by a second pass, because the loop above must read the dry sound. With feedback 0.3
  // and wet 0.25, a left-hand note returns at 0.25 on the right, then 0.075 on the left.
  for (std::size_t i = 0; i < left_.size(); ++i) {
    left_[i] += static_cast<float>(wet * echo_left[i]);
    right_[i] += static_cast<float>(wet * echo_right[i]);
  }
}

std::vector<std::int16_t> Mix::Finish() const {
  // The tiny floor avoids a division by zero when the mix is silent.
  float peak = 1e-6f;
  for (std::size_t i = 0; i < left_.size(); ++i) peak = std::max({peak, std::abs(left_[i]), std::abs(right_[i])});
  const double gain = 0.89 / peak;  // about -1 dB below full scale
  const double fade = 0.5 * kSampleRate;
  std::vector<std::int16_t> samples;
  samples.reserve(left_.size() * 2);
  for (std::size_t i = 0; i < left_.size(); ++i) {
    // Fades in over 400 frames, about 9 ms, and out over the last half second. The factor never
    // exceeds 1, so the peak stays within 0.89 of full scale.
    double edge = std::min({1.0, static_cast<double>(i) / 400.0, static_cast<double>(left_.size() - i) / fade});
    samples.push_back(static_cast<std::int16_t>(std::lround(left_[i] * gain * edge * 32767.0)));
    samples.push_back(static_cast<std::int16_t>(std::lround(right_[i] * gain * edge * 32767.0)));
  }
  return samples;
}

}  // namespace demo_disc
