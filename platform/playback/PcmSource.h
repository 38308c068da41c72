#pragma once
// The PCM of a play, in order, read from the disc a chunk at a time.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "playback/PlayPlan.h"
#include "playback/SectorReader.h"

namespace playback {

constexpr Sectors kReadSectors{15};  // one drive read: a fifth of a second

class PcmSource {
 public:
  // `clock` and `stop`: see SectorReader.
  PcmSource(drives::Drive& drive, const PlayPlan& plan, const events::Clock& clock,
            const std::atomic<bool>* stop = nullptr)
      : reader_(drive, clock, stop), plan_(plan) {}

  // The next frames of the play, up to `frames`; fewer only at its end.
  SampleFrames Produce(std::int16_t* out, SampleFrames frames);

 private:
  void Fill(SampleFrames disc);

  SectorReader reader_;
  const PlayPlan& plan_;
  SampleFrames into_{0};
  std::vector<std::int16_t> buffer_;
  SampleFrames buffer_begin_{0};  // disc frames held in buffer_
  SampleFrames buffer_end_{0};
};

}  // namespace playback
