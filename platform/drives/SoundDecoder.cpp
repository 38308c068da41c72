#include "drives/SoundDecoder.h"

#include "drives/FfmpegDecoder.h"
#include "drives/ImageFile.h"
#include "drives/SndfileDecoder.h"

namespace drives {

void CheckSoundShape(const std::string& path, int channels, int rate, long long frames) {
  constexpr long long kMaxSoundSeconds = 24 * 60 * 60;  // far beyond any CD
  if (channels < 1) BadImage(path, "holds no channels of sound");
  if (rate < 1000 || rate > 1'000'000) {
    BadImage(path, "has a sample rate of " + std::to_string(rate) + " Hz, which cannot be played");
  }
  if (frames < 0 || frames > kMaxSoundSeconds * rate) BadImage(path, "is too long for a CD");
}

// libsndfile first, FFmpeg for what it refuses. libsndfile reads WAVE, AIFF,
// FLAC, Ogg Vorbis and Opus and MP3 with guarantees the tests hold it to:
// lossless files bit-exact, seeks exact to the sample, MP3 gapless (its
// mpg123 drops the encoder's delay and padding), so every file it opens stays
// with it, and FFmpeg's part is only what it cannot read. FFmpeg adds what
// rips also come in: WavPack, Monkey's Audio, TTA, ALAC (in MP4, and in CAF,
// whose ALAC this libsndfile refuses) and WMA Lossless (and lossy AAC). Both
// are told by content, never by the file's name: a file libsndfile's probe
// refuses goes to FFmpeg's probe.
std::unique_ptr<SoundDecoder> OpenSoundDecoder(const std::string& path) {
  std::string sndfile_refusal;
  if (auto decoder = OpenSndfileDecoder(path, &sndfile_refusal)) return decoder;
  std::string ffmpeg_refusal;
  if (auto decoder = OpenFfmpegDecoder(path, &ffmpeg_refusal)) return decoder;
  BadImage(path, "cannot be read as sound: " + sndfile_refusal + " (nor by FFmpeg: " + ffmpeg_refusal + ")");
}

}  // namespace drives
