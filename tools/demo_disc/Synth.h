#pragma once
// A tiny synthesizer for the demo music: a few instrument voices rendered
// note by note into a stereo mix, an echo, and a final level that never
// clips.

#include <cstdint>
#include <vector>

namespace demo_disc {

enum class Voice { ElectricPiano, Pluck, Bass, Pad, Bell };

class Mix {
 public:
  Mix(double bpm, double seconds);

  // Plays MIDI note `note` at `beat` for `beats`, `level` 0..1, `pan` -1..1.
  void Note(Voice voice, double beat, double beats, int note, double level, double pan);
  void Chord(Voice voice, double beat, double beats, const std::vector<int>& notes, double level, double pan);
  // A ping-pong echo `beats` long feeding back `feedback`, mixed in at `wet`.
  void Echo(double beats, double feedback, double wet);
  // Scales to a peak just under full scale, fades the ends, and interleaves.
  std::vector<std::int16_t> Finish() const;

 private:
  double seconds_per_beat_;
  std::vector<float> left_;
  std::vector<float> right_;
  std::uint32_t noise_ = 12345;  // the pluck's noise: the same every run
};

}  // namespace demo_disc
