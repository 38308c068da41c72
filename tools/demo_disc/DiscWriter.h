#pragma once
// Writes a disc image: a cue sheet and its sound, as one BIN file, a BIN per
// track, a WAVE per track or a FLAC per track. All layouts hold the same
// sound and describe the same disc.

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

enum class ImageFormat { Bin, BinPerTrack, Wave, Flac };

// "bin", "bin-per-track", "wave" or "flac"; throws std::invalid_argument.
ImageFormat ParseImageFormat(const std::string& name);

// Writes `folder`/`name`.cue and the files it names, making `folder` if
// needed, and returns the cue sheet's path. Tracks are padded with silence
// to whole sectors. Throws std::runtime_error when a file cannot be written.
std::string WriteDisc(const std::string& folder, const std::string& name, const std::string& disc_title,
                      std::vector<DiscTrack> tracks, ImageFormat format);

}  // namespace demo_disc
