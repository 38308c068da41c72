#include "playback/PcmSource.h"

#include <algorithm>

namespace playback {

std::size_t PcmSource::Produce(std::int16_t* out, std::size_t frames) {
  std::size_t done = 0;
  while (done < frames && into_ < plan_.Length()) {
    const Frame disc = plan_.DiscFrameAt(into_);
    if (disc < buffer_begin_ || disc >= buffer_end_) Fill(disc);
    const Frame n = std::min({static_cast<Frame>(frames - done), buffer_end_ - disc, plan_.RunFrom(into_)});
    std::copy_n(buffer_.begin() + (disc - buffer_begin_) * audio::kChannels, n * audio::kChannels,
                out + done * audio::kChannels);
    done += static_cast<std::size_t>(n);
    into_ += n;
  }
  return done;
}

void PcmSource::Fill(Frame disc) {
  const int sector = static_cast<int>(disc / kFramesPerSector);
  const Frame stretch_end = disc + plan_.RunFrom(into_);
  const int end_sector = static_cast<int>((stretch_end + kFramesPerSector - 1) / kFramesPerSector);
  const int count = std::min(kReadSectors, end_sector - sector);
  buffer_begin_ = buffer_end_ = 0;
  buffer_.resize(static_cast<std::size_t>(count) * drives::kSamplesPerSector);
  reader_.Read(sector, count, buffer_.data());
  buffer_begin_ = Frame{sector} * kFramesPerSector;
  buffer_end_ = buffer_begin_ + count * kFramesPerSector;
}

}  // namespace playback
