#pragma once
// One FLTK backend for the whole run (one display connection); each test
// starts with a fresh application, setup (whose loop goes with it) and test
// form.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>

#include "TestForm.h"
#include "X11Tools.h"
#include "events/EventLoop.h"
#include "forms/UiBackend.h"
#include "setup/Setup.h"
#include "ui/fltk/FltkUi.h"

class FltkFixture : public ::testing::Test {
 protected:
  static FltkUi& Ui() {
    // The display the test runner started; a lost one ends the run as the
    // backend does by itself.
    static FltkUi ui(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "", nullptr);
    return ui;
  }

  void SetUp() override {
    platform::Setup setup;  // windows and time only: these tests open no device
    setup.ui = &Ui();
    setup.loop = MakeUiLoop(clock_, &Ui());
    setup_.emplace(std::move(setup));
    Application->Initialize();
    // Keeps each Step short, so the tests can watch the clock.
    heartbeat_ = Loop().AddTimer(std::chrono::milliseconds(10), [] {});
  }

  void TearDown() override {
    Application->Reset();
    // Let the server and FLTK forget the closed windows.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    Loop().AddTimer(std::chrono::milliseconds(10), [] {});  // keeps each Step short
    while (std::chrono::steady_clock::now() < until) Loop().Step();
    setup_.reset();
  }

  static events::EventLoop& Loop() { return platform::SetupLoop(); }

  void StopHeartbeat() { Loop().RemoveTimer(heartbeat_); }

  // The ticks of a timer that fires every `every` from now on. The timer runs
  // until TearDown's pumping is over, after the test's own locals are gone,
  // so the count lives here.
  const int& CountTicks(std::chrono::milliseconds every) {
    Loop().AddTimer(every, [this] { ++ticks_; });
    return ticks_;
  }

  // Runs the message loop until `done` or the time limit.
  bool PumpUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      Loop().Step();
    }
    return true;
  }

  TTestForm* CreateForm() {
    TTestForm* form = nullptr;
    Application->CreateForm(&form);
    return form;
  }

  // Shows the form and waits until the server shows its window.
  x11test::Geometry ShowAndWait(TForm& form, const std::string& title = kTestFormTitle) {
    form.Show();
    std::optional<x11test::Geometry> found;
    const bool mapped = PumpUntil([&] {
      found = x11test::FindWindow(title);
      return found && found->viewable;
    });
    EXPECT_TRUE(mapped) << "window '" << title << "' never became viewable";
    if (std::getenv("TEST_WINDOW_MANAGER_PID")) {
      // A busy window manager may frame the window a while after it shows.
      EXPECT_TRUE(PumpUntil([&] { return x11test::FrameOf(title).top > 0; }))
          << "the window manager never framed '" << title << "'";
    }
    // Let the first paint and the final placement land.
    PumpFor(std::chrono::milliseconds(150));
    return x11test::FindWindow(title).value_or(x11test::Geometry{});
  }

  void PumpFor(std::chrono::milliseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until) Loop().Step();
  }

 private:
  events::SteadyClock clock_;
  std::optional<platform::SetupScope> setup_;
  events::EventLoop::TimerId heartbeat_ = 0;
  int ticks_ = 0;
};
