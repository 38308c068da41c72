#pragma once
// A transport that plays nothing: the position follows the loop's clock at 75
// sectors a second, and the end of a play is a one-shot timer at the exact
// end. Behaviour tests play with it.

#include <memory>

#include "playback/Transport.h"

namespace events { class EventLoop; }

namespace test_support {

std::unique_ptr<playback::Transport> MakeClockTransport(events::EventLoop& loop);

}  // namespace test_support
