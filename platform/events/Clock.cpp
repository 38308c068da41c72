#include "events/Clock.h"

namespace events {

Micros SteadyClock::Now() const {
  return std::chrono::duration_cast<Micros>(
      std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace events
