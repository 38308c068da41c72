#pragma once
// The libsndfile backend of SoundDecoder.

#include <memory>
#include <string>

#include "drives/SoundDecoder.h"

namespace drives {

// Null, with libsndfile's reason in `refusal`, when libsndfile does not read
// `path` as sound. Throws DriveError BadImage when it does but the sound
// cannot be played (see CheckSoundShape, or not seekable).
std::unique_ptr<SoundDecoder> OpenSndfileDecoder(const std::string& path, std::string* refusal);

}  // namespace drives
