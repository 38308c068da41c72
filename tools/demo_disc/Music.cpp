/*
 * Composes four pieces as tables of chords and notes and renders each through its own Mix. Every
 * piece follows the same path: size the Mix for its bars plus a few seconds of ringing, place
 * notes bar by bar in beats, then call Echo and Finish. Echo has to follow the last note, because
 * it works on what the buffers hold at that moment. The last bar is thinned out or held so that
 * the piece comes to rest. MusicTracks gathers the results in disc order.
 */
#include "Music.h"

#include "Synth.h"

namespace demo_disc {
namespace {

struct Chord {
  int root;  // MIDI note in the octave below middle C
  bool minor;
  bool seventh;
  // Stacks semitones on the root: a third of 3 or 4, a fifth of 7, and if wanted a seventh of 10
  // or 11. {48, false, true} with a shift of 1 gives 60, 64, 67, 71. A major chord gets a major
  // seventh; a dominant seventh can't be expressed.
  std::vector<int> Notes(int octave_shift = 0) const {
    int base = root + 12 * octave_shift;
    std::vector<int> notes = {base, base + (minor ? 3 : 4), base + 7};
    if (seventh) notes.push_back(base + (minor ? 10 : 11));
    return notes;
  }
};

// Beats count from the start of the bar. The meaning of `note` depends on the piece: a MIDI note
// in MorningKeys, an index into the bar's chord tones in PaperWaltz.
struct MelodyNote {
  double beat;
  double beats;
  int note;
};

// C major, 92 bpm: electric piano chords under an electric piano tune, a
// soft bass beneath.
std::vector<std::int16_t> MorningKeys() {
  const std::vector<Chord> bars = {{48, false, true}, {45, true, true}, {53, false, true}, {55, false, false},
                                   {48, false, true}, {52, true, true}, {50, true, true}, {55, false, false},
                                   {53, false, true}, {48, false, false}};
  // One row per bar, looked up with the same index as `bars`, so the two tables must stay equally
  // long.
  const std::vector<std::vector<MelodyNote>> tune = {
      {{0, 1, 76}, {1, 1, 79}, {2, 2, 84}},
      {{0, 1.5, 81}, {1.5, 0.5, 79}, {2, 2, 76}},
      {{0, 1, 77}, {1, 1, 76}, {2, 1, 74}, {3, 1, 72}},
      {{0, 2, 74}, {2, 1, 71}, {3, 1, 74}},
      {{0, 1, 79}, {1, 0.5, 76}, {1.5, 0.5, 79}, {2, 2, 84}},
      {{0, 1, 83}, {1, 1, 79}, {2, 2, 76}},
      {{0, 1, 77}, {1, 1, 81}, {2, 1, 79}, {3, 1, 77}},
      {{0, 1.5, 74}, {1.5, 0.5, 76}, {2, 2, 79}},
      {{0, 2, 81}, {2, 2, 77}},
      {{0, 4, 72}, {0, 4, 76}},
  };
  // Ten bars of four beats last about 26.1 seconds, and 2.5 more leave room for releases and
  // echoes. Mix::Note drops whatever runs past the end, so the bar count here must follow the
  // table.
  Mix mix(92, 10 * 4 * 60.0 / 92 + 2.5);
  for (std::size_t bar = 0; bar < bars.size(); ++bar) {
    double at = 4.0 * static_cast<double>(bar);
    bool last = bar + 1 == bars.size();
    mix.Chord(Voice::ElectricPiano, at, last ? 4 : 1.5, bars[bar].Notes(1), 0.45, -0.25);
    // The second strike comes on the off-beat and ends with the bar: 2.5 + 1.5 = 4. The last bar
    // leaves it out and holds its first chord instead.
    if (!last) mix.Chord(Voice::ElectricPiano, at + 2.5, 1.5, bars[bar].Notes(1), 0.35, -0.25);
    mix.Note(Voice::Bass, at, 2, bars[bar].root - 12, 0.5, 0.0);
    // Seven semitones up, the bass moves to the chord's fifth: 36, then 43 under a C chord.
    if (!last) mix.Note(Voice::Bass, at + 2, 2, bars[bar].root - 12 + 7, 0.4, 0.0);
    for (const MelodyNote& note : tune[bar]) {
      mix.Note(Voice::ElectricPiano, at + note.beat, note.beats, note.note, 0.5, 0.3);
    }
  }
  mix.Echo(0.75, 0.3, 0.25);
  return mix.Finish();
}

// A minor, 120 bpm: a plucked arpeggio in sixteenths over a slow pad.
std::vector<std::int16_t> GlassArpeggios() {
  const std::vector<Chord> bars = {{57, true, false}, {53, false, false}, {48, false, false}, {55, false, false},
                                   {57, true, false}, {53, false, false}, {48, false, false}, {52, false, false},
                                   {50, true, false}, {53, false, false}, {52, false, true},  {57, true, false}};
  // One bar of sixteenths as indexes 0 to 4 into the five tones built below.
  const int pattern[] = {0, 1, 2, 3, 2, 1, 0, 2, 3, 4, 3, 2, 1, 2, 3, 1};
  Mix mix(120, 12 * 4 * 0.5 + 2.5);
  for (std::size_t bar = 0; bar < bars.size(); ++bar) {
    double at = 4.0 * static_cast<double>(bar);
    std::vector<int> tones = bars[bar].Notes(0);
    // Drops the seventh, if there is one, so that indexes 3 and 4 are the root and third an octave
    // up in every bar. An A minor bar yields 57, 60, 64, 69, 72.
    tones.resize(3);
    tones.push_back(tones[0] + 12);
    tones.push_back(tones[1] + 12);
    bool last = bar + 1 == bars.size();
    for (int step = 0; step < (last ? 1 : 16); ++step) {
      double pan = (step % 2 == 0) ? -0.4 : 0.4;
      mix.Note(Voice::Pluck, at + step * 0.25, 0.25, tones[static_cast<std::size_t>(pattern[step])] + 12, 0.5, pan);
    }
    // The pad takes the untrimmed chord, so a seventh left out of the arpeggio is still heard
    // here.
    mix.Chord(Voice::Pad, at, 4, bars[bar].Notes(0), 0.25, 0.0);
    mix.Note(Voice::Bass, at, 2, bars[bar].root - 24, 0.35, 0.0);
    mix.Note(Voice::Bass, at + 2, 2, bars[bar].root - 24, 0.3, 0.0);
  }
  mix.Echo(0.75, 0.35, 0.3);
  return mix.Finish();
}

// D major, 76 bpm: a gentle walking bass, a warm pad and a few bells.
std::vector<std::int16_t> HarbourLights() {
  const std::vector<Chord> bars = {{50, false, false}, {47, true, false}, {55, false, false},
                                   {57, false, false}, {50, false, false}, {54, true, false},
                                   {55, false, false}, {57, false, true},  {50, false, false}};
  // Semitones above the bass root, one entry for each half beat of a bar.
  const int walk[] = {0, 7, 12, 7, 4, 7, 12, 14};
  const int bells[][2] = {{2, 0}, {1, 2}, {0, 1}, {2, 3}};  // chord tone at beats 0 and 2
  Mix mix(76, 9 * 4 * 60.0 / 76 + 3.0);
  for (std::size_t bar = 0; bar < bars.size(); ++bar) {
    double at = 4.0 * static_cast<double>(bar);
    bool last = bar + 1 == bars.size();
    mix.Chord(Voice::Pad, at, 4, bars[bar].Notes(0), 0.35, 0.0);
    for (int step = 0; step < (last ? 1 : 8); ++step) {
      // The last bar plays just the first step, the root, and holds it for all four beats.
      mix.Note(Voice::Bass, at + step * 0.5, last ? 4 : 0.45, bars[bar].root - 12 + walk[step], 0.45, -0.1);
    }
    std::vector<int> tones = bars[bar].Notes(2);
    const int* choice = bells[bar % 4];
    // The modulo keeps index 3 valid for plain triads. In bar 3 it wraps to the root, 81; in bar
    // 7, which has a seventh, it picks that seventh, 92.
    mix.Note(Voice::Bell, at, 1, tones[static_cast<std::size_t>(choice[0]) % tones.size()], 0.3, 0.35);
    if (!last) mix.Note(Voice::Bell, at + 2, 1, tones[static_cast<std::size_t>(choice[1]) % tones.size()], 0.25, -0.35);
  }
  mix.Echo(1.0, 0.3, 0.2);
  return mix.Finish();
}

// F major waltz, 132 bpm: bass on one, plucked chords on two and three, an
// electric piano tune.
std::vector<std::int16_t> PaperWaltz() {
  const std::vector<Chord> bars = {
      {53, false, false}, {50, true, false}, {58, false, false}, {48, false, false},
      {53, false, false}, {57, true, false}, {58, false, false}, {48, false, true},
      {50, true, false},  {58, false, false}, {53, false, false}, {48, false, false},
      {53, false, false}, {58, false, false}, {48, false, true},  {53, false, false}};
  // Which chord tone (in the tune's octave) each beat sings, bar by bar.
  const std::vector<std::vector<MelodyNote>> shapes = {
      {{0, 2, 2}, {2, 1, 1}},
      {{0, 1, 0}, {1, 1, 1}, {2, 1, 2}},
      {{0, 3, 1}},
      {{0, 1, 2}, {1, 1, 3}, {2, 1, 1}},
  };
  // Sixteen bars of three beats, about 21.8 seconds, plus the time to ring out.
  Mix mix(132, 16 * 3 * 60.0 / 132 + 2.5);
  for (std::size_t bar = 0; bar < bars.size(); ++bar) {
    double at = 3.0 * static_cast<double>(bar);
    bool last = bar + 1 == bars.size();
    mix.Note(Voice::Bass, at, last ? 3 : 1, bars[bar].root - 12, 0.5, 0.0);
    if (!last) {
      mix.Chord(Voice::Pluck, at + 1, 0.5, bars[bar].Notes(0), 0.35, -0.3);
      mix.Chord(Voice::Pluck, at + 2, 0.5, bars[bar].Notes(0), 0.3, -0.3);
    }
    std::vector<int> tones = bars[bar].Notes(2);
    // Adds the root an octave up, so index 3 exists for a triad. In a chord with a seventh, index
    // 3 is the seventh and the octave moves to 4: a C bar sings 72 there without a seventh and 71
    // with one.
    tones.push_back(tones[0] + 12);
    // The closing bar is forced to the shape with one long note; by its position it would get the
    // three-note one.
    const auto& shape = last ? shapes[2] : shapes[bar % shapes.size()];
    for (const MelodyNote& note : shape) {
      mix.Note(Voice::ElectricPiano, at + note.beat, note.beats,
               tones[static_cast<std::size_t>(note.note) % tones.size()] - 12, 0.45, 0.3);
    }
  }
  mix.Echo(1.5, 0.25, 0.2);
  return mix.Finish();
}

}  // namespace

// The order here sets the track numbers. The zero pregaps mean that the cue sheet has no INDEX 00
// lines for these tracks.
std::vector<DiscTrack> MusicTracks() {
  std::vector<DiscTrack> tracks;
  tracks.push_back({"Morning Keys", MorningKeys(), 0});
  tracks.push_back({"Glass Arpeggios", GlassArpeggios(), 0});
  tracks.push_back({"Harbour Lights", HarbourLights(), 0});
  tracks.push_back({"Paper Waltz", PaperWaltz(), 0});
  return tracks;
}

}  // namespace demo_disc
