// The one setup: what is installed is what the services use, nothing stands
// in for a backend it leaves out, and scopes nest.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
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
  EXPECT_EQ(LogicErrorOf([] { platform::SetupLoop(); }), "no platform setup is installed");
  EXPECT_EQ(LogicErrorOf([] { platform::Warn("disc image unreadable"); }), "no platform setup is installed");
  EXPECT_EQ(platform::CurrentUi(), nullptr);
}

TEST(Setup, AMemberLeftOutIsNamed) {
  const platform::SetupScope installed(platform::Setup{});
  EXPECT_EQ(LogicErrorOf([] { platform::SetupLoop(); }), "the platform setup names no loop");
  EXPECT_EQ(LogicErrorOf([] { platform::Trace("open cdaudio"); }), "the platform setup names no trace");
  EXPECT_EQ(LogicErrorOf([] { platform::Warn("disc image unreadable"); }), "the platform setup names no warning sink");
}

// The loop is the installed setup's own: a nested setup's loop (on its own
// clock) serves while it is installed, and goes with it; the outer one's
// timers and clock are untouched meanwhile.
TEST(Setup, TheLoopIsTheSetupsOwnAndScopesNest) {
  events::VirtualClock outer_clock;
  events::VirtualClock inner_clock;
  outer_clock.Set(events::Micros(5));
  inner_clock.Set(events::Micros(7));
  std::vector<std::string> outer_lines;
  platform::Setup outer;
  outer.loop = std::make_shared<events::EventLoop>(outer_clock);
  outer.warn = [&](const std::string& line) { outer_lines.push_back(line); };
  const platform::SetupScope installed(std::move(outer));
  int outer_ticks = 0;
  platform::SetupLoop().AddTimer(events::Micros(10), [&] { ++outer_ticks; });
  std::weak_ptr<events::EventLoop> inner_loop;
  {
    platform::Setup inner;
    inner.loop = std::make_shared<events::EventLoop>(inner_clock);
    inner_loop = inner.loop;
    const platform::SetupScope nested(std::move(inner));
    EXPECT_EQ(platform::SetupLoop().Now(), events::Micros(7));
    EXPECT_EQ(platform::SetupLoop().NextDue(), std::nullopt) << "the outer loop's timer is not the inner's";
    EXPECT_EQ(LogicErrorOf([] { platform::Warn("the inner setup names no sink"); }),
              "the platform setup names no warning sink");
  }
  EXPECT_TRUE(inner_loop.expired()) << "the nested setup's loop outlived it";
  EXPECT_EQ(platform::SetupLoop().Now(), events::Micros(5));
  outer_clock.Set(events::Micros(15));
  platform::SetupLoop().ProcessPending();
  EXPECT_EQ(outer_ticks, 1);
  platform::Warn("disc image unreadable");
  EXPECT_EQ(outer_lines, std::vector<std::string>{"disc image unreadable"});
}

// What escapes a timer or a posted message goes to the handler the loop was
// built with, and the rest of the turn still runs; with none, it leaves the
// turn.
TEST(Setup, ALoopHandsWhatEscapesToTheHandlerItWasBuiltWith) {
  events::VirtualClock clock;
  clock.Set(events::Micros(42));
  std::vector<std::string> caught;
  events::EventLoop loop(clock, nullptr, [&](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      caught.push_back(e.what());
    }
  });
  EXPECT_EQ(loop.Now(), events::Micros(42));
  bool after = false;
  loop.Post([] { throw std::runtime_error("posted"); });
  loop.Post([&] { after = true; });
  loop.ProcessPending();
  EXPECT_EQ(caught, std::vector<std::string>{"posted"});
  EXPECT_TRUE(after);

  events::EventLoop bare(clock);
  bare.Post([] { throw std::runtime_error("unhandled"); });
  EXPECT_THROW(bare.ProcessPending(), std::runtime_error);
}

}  // namespace
