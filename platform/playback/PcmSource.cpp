#include "playback/PcmSource.h"

#include <algorithm>

namespace playback {

std::size_t PcmSource::Produce(std::int16_t* out, std::size_t frames) {
  std::size_t done = 0;
  while (done < frames && into_ < plan_.Length()) {
    const SampleFrames disc = plan_.DiscFrameAt(into_);
    if (disc < buffer_begin_ || disc >= buffer_end_) Fill(disc);
    const SampleFrames n = std::min({SampleFrames(static_cast<SampleFrames::rep>(frames - done)), buffer_end_ - disc,
                                     plan_.RunFrom(into_)});
    std::copy_n(buffer_.begin() + (disc - buffer_begin_).value() * audio::kChannels, n.value() * audio::kChannels,
                out + done * audio::kChannels);
    done += static_cast<std::size_t>(n.value());
    into_ += n;
  }
  return done;
}

void PcmSource::Fill(SampleFrames disc) {
  const Sectors sector = units::SectorOf(disc);
  const Sectors end_sector = units::SectorsToHold(disc + plan_.RunFrom(into_));
  const Sectors count = std::min(kReadSectors, end_sector - sector);
  buffer_begin_ = buffer_end_ = SampleFrames{0};
  buffer_.resize(static_cast<std::size_t>(count.value()) * drives::kSamplesPerSector);
  reader_.Read(sector, count, buffer_.data());
  buffer_begin_ = units::FirstFrameOf(sector);
  buffer_end_ = units::FirstFrameOf(sector + count);
}

}  // namespace playback
