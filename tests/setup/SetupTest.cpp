// The one setup: what is installed is what the services use, nothing stands
// in for a backend it leaves out, and scopes nest.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "VirtualClock.h"
#include "events/Clock.h"
#include "events/EventLoop.h"
#include "setup/Setup.h"

namespace {

// The message of the std::logic_error `action` throws, or "" when none.
template <class Action>
std::string LogicErrorOf(Action action) {
  try {
    action();
  } catch (const std::logic_error& error) {
    return error.what();
  }
  return "";
}

TEST(Setup, WithoutOneTheServicesRefuseRatherThanGuess) {
  EXPECT_EQ(LogicErrorOf([] { platform::CurrentSetup(); }), "no platform setup is installed");
  EXPECT_EQ(LogicErrorOf([] { events::EventLoop::Instance().Now(); }), "no platform setup is installed");
  EXPECT_EQ(platform::CurrentUi(), nullptr);
}

TEST(Setup, AMemberLeftOutIsNamed) {
  const platform::SetupScope installed(platform::Setup{});
  EXPECT_EQ(LogicErrorOf([] { events::EventLoop::Instance().Now(); }), "the platform setup names no clock");
  EXPECT_EQ(LogicErrorOf([] { platform::Trace("open cdaudio"); }), "the platform setup names no trace");
}

TEST(Setup, TheLoopRunsOnTheSetupsClockAndScopesNest) {
  events::VirtualClock outer_clock;
  events::VirtualClock inner_clock;
  outer_clock.Set(events::Micros(5));
  inner_clock.Set(events::Micros(7));
  std::vector<std::string> outer_lines;
  platform::Setup outer;
  outer.clock = &outer_clock;
  outer.warn = [&](const std::string& line) { outer_lines.push_back(line); };
  const platform::SetupScope installed(std::move(outer));
  EXPECT_EQ(events::EventLoop::Instance().Now(), events::Micros(5));
  {
    platform::Setup inner;
    inner.clock = &inner_clock;
    const platform::SetupScope nested(std::move(inner));
    EXPECT_EQ(events::EventLoop::Instance().Now(), events::Micros(7));
    platform::Warn("to standard error: the inner setup names no sink");
  }
  EXPECT_EQ(events::EventLoop::Instance().Now(), events::Micros(5));
  platform::Warn("disc image unreadable");
  EXPECT_EQ(outer_lines, std::vector<std::string>{"disc image unreadable"});
}

TEST(Setup, ALoopOfItsOwnKeepsTheClockItWasGiven) {
  events::VirtualClock clock;
  clock.Set(events::Micros(42));
  events::EventLoop loop(clock);
  EXPECT_EQ(loop.Now(), events::Micros(42));
}

}  // namespace
