#pragma once
// The PCM of a play, in order, read from the disc a chunk at a time, the
// frames of pre-emphasised tracks de-emphasised (see Deemphasis.h).

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "playback/Deemphasis.h"
#include "playback/PlayPlan.h"
#include "playback/SectorReader.h"

namespace playback {

constexpr Sectors kReadSectors{15};  // one drive read: a fifth of a second

class PcmSource {
 public:
  // `clock` and `stop`: see SectorReader.
  PcmSource(drives::Drive& drive, const PlayPlan& plan, const events::Clock& clock,
            const std::atomic<bool>* stop = nullptr, TrackDeemphasis deemphasis = {})
      : reader_(drive, clock, stop), plan_(plan), deemphasis_(std::move(deemphasis)) {}

  // The next frames of the play, up to `frames`; fewer only at its end.
  SampleFrames Produce(std::int16_t* out, SampleFrames frames);

 private:
  void Fill(SampleFrames disc);

  SectorReader reader_;
  const PlayPlan& plan_;
  TrackDeemphasis deemphasis_;
  SampleFrames into_{0};
  std::vector<std::int16_t> buffer_;
  SampleFrames buffer_begin_{0};  // disc frames held in buffer_
  SampleFrames buffer_end_{0};
};

}  // namespace playback
