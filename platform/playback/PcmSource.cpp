/*
 * Walks a play by its position in the plan, turns that into a disc frame, and refills a buffer of
 * whole sectors when the frame lies outside it. The plan is held by reference, so it must outlive
 * the source.
 */
#include "playback/PcmSource.h"

#include <algorithm>

namespace playback {

SampleFrames PcmSource::Produce(std::int16_t* out, SampleFrames frames) {
  SampleFrames done{0};
  while (done < frames && into_ < plan_.Length()) {
    const SampleFrames disc = plan_.DiscFrameAt(into_);
    if (disc < buffer_begin_ || disc >= buffer_end_) Fill(disc);
    const SampleFrames n = std::min({frames - done, buffer_end_ - disc, plan_.RunFrom(into_)});
    std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(audio::SamplesIn(disc - buffer_begin_)),
                audio::SamplesIn(n), out + audio::SamplesIn(done));
    deemphasis_.Apply(disc, out + audio::SamplesIn(done), n);
    done += n;
    into_ += n;
  }
  return done;
}

void PcmSource::Fill(SampleFrames disc) {
  const Sectors sector = units::SectorOf(disc);
  const Sectors end_sector = units::SectorsToHold(disc + plan_.RunFrom(into_));
  const Sectors count = std::min(kReadSectors, end_sector - sector);
  // Emptied first, so that a read that throws leaves no range claiming frames the buffer does not
  // hold.
  buffer_begin_ = buffer_end_ = SampleFrames{0};
  buffer_.resize(audio::SamplesIn(units::FirstFrameOf(count)));
  reader_.Read(sector, count, buffer_.data());
  buffer_begin_ = units::FirstFrameOf(sector);
  buffer_end_ = units::FirstFrameOf(sector + count);
}

}  // namespace playback
