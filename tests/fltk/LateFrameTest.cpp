// A window manager too busy to frame the first window while the backend
// waits for it. Runs in a process of its own, before any window was framed,
// with the window manager's pid in TEST_WINDOW_MANAGER_PID.

#include <signal.h>

#include <cstdlib>
#include <thread>

#include "FltkFixture.h"
#include "ui/fltk/FormMenu.h"

using namespace std::chrono_literals;

class FltkLateFrameTest : public FltkFixture {};

TEST_F(FltkLateFrameTest, AFrameDescribedLateStillPutsTheWindowWhereTheFormSays) {
  const char* wm = std::getenv("TEST_WINDOW_MANAGER_PID");
  if (!wm) GTEST_SKIP() << "needs a window manager to hold up";
  const pid_t manager = static_cast<pid_t>(std::atoi(wm));
  ASSERT_EQ(::kill(manager, SIGSTOP), 0);
  // Long enough for the backend to stop waiting and show the window unframed.
  std::thread resume([manager] {
    std::this_thread::sleep_for(3500ms);
    ::kill(manager, SIGCONT);
  });
  TTestForm* form = CreateForm();
  form->SetBounds(100, 80, 0, 0);
  form->Show();
  resume.join();

  x11test::Frame frame;
  EXPECT_TRUE(PumpUntil([&] {
    frame = x11test::FrameOf(kTestFormTitle);
    return frame.top > 0;
  })) << "the window manager never framed the window";
  std::optional<x11test::Geometry> g;
  EXPECT_TRUE(PumpUntil([&] {
    g = x11test::FindWindow(kTestFormTitle);
    return g && g->x == 100 + frame.left && g->y == 80 + frame.top;
  })) << "window at " << (g ? g->x : -1) << "," << (g ? g->y : -1);
  EXPECT_EQ(form->GetLeft(), 100);
  EXPECT_EQ(form->GetTop(), 80);
  EXPECT_EQ(Ui().FrameOffset(*form), (TPoint{frame.left, frame.top + fltk_ui::kMenuBarHeight}));
}
