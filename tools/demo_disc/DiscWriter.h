#pragma once
// Writes a disc image: a cue sheet and its sound, as one BIN file, a BIN per
// track, or a sound file per track (WAVE, FLAC, MP3, Ogg Opus, Ogg Vorbis,
// AIFF, some of them at other rates or widths). All layouts describe the
// same disc; the lossless ones hold the same sound, the lossy ones sound
// alike.

#include <cstdint>
#include <string>
#include <vector>

namespace demo_disc {

constexpr int kSampleRate = 44100;
constexpr int kFramesPerSector = 588;  // stereo frames in a CD sector

struct DiscTrack {
  std::string title;
  // Interleaved left/right 16-bit samples: the pregap first, then the track.
  std::vector<std::int16_t> samples;
  int pregap_sectors = 0;  // how much of `samples` lies before INDEX 01
};

enum class ImageFormat {
  Bin,
  BinPerTrack,
  Wave,
  Flac,
  Flac48k,    // FLAC at 48 kHz
  WaveMono,   // 16-bit mono WAVE: left and right mixed
  Aiff24,     // 24-bit AIFF
  Mp3,        // named MP3 in the sheet
  Mp3AsWave,  // MP3 files named WAVE in the sheet, as some rippers write
  Opus,       // Ogg Opus, which is always 48 kHz
  Vorbis,     // Ogg Vorbis
};

// "bin", "bin-per-track", "wave", "flac", "flac-48k", "wave-mono",
// "aiff-24", "mp3", "mp3-as-wave", "opus" or "vorbis"; throws
// std::invalid_argument.
ImageFormat ParseImageFormat(const std::string& name);

// Writes `folder`/`name`.cue and the files it names, making `folder` if
// needed, and returns the cue sheet's path. Tracks are padded with silence
// to whole sectors. Throws std::runtime_error when a file cannot be written.
std::string WriteDisc(const std::string& folder, const std::string& name, const std::string& disc_title,
                      std::vector<DiscTrack> tracks, ImageFormat format);

}  // namespace demo_disc
