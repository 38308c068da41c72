#pragma once
// The FFmpeg backend of SoundDecoder (libavformat and libavcodec).

#include <memory>
#include <string>

#include "drives/SoundDecoder.h"

namespace drives {

// Null, with FFmpeg's reason in `refusal`, when FFmpeg finds no sound it can
// decode in `path`. Throws DriveError BadImage when it does but the sound
// cannot be played (see CheckSoundShape, an unknown length, a first frame that
// does not decode).
std::unique_ptr<SoundDecoder> OpenFfmpegDecoder(const std::string& path, std::string* refusal);

}  // namespace drives
