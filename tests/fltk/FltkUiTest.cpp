// The backend's windows: title, size, placement, mouse, menu, keys and the
// loop's wake-up, seen from outside through the X server.

#include <atomic>
#include <thread>

#include "FltkFixture.h"
#include "ui/fltk/FormMenu.h"

using namespace std::chrono_literals;
using x11test::Background;

namespace {
// The server's geometry for a window takes in the menu bar, while form sizes and positions within
// the form leave it out, so client y values are moved down by this much before a click or a
// comparison.
constexpr int kMenuBar = fltk_ui::kMenuBarHeight;
}

class FltkUiTest : public FltkFixture {};

// FrameOffset is the way from the outer frame's top-left corner to the client area: across by the
// left border, down by the top border and then the menu bar.
TEST_F(FltkUiTest, WindowHasTheTitleAndTheMenuAboveTheClientArea) {
  TTestForm* form = CreateForm();
  const x11test::Geometry g = ShowAndWait(*form);
  EXPECT_TRUE(g.viewable);
  EXPECT_EQ(g.width, kTestFormWidth);
  EXPECT_EQ(g.height, kTestFormHeight + kMenuBar);
  const x11test::Frame frame = x11test::FrameOf(kTestFormTitle);
  EXPECT_EQ(Ui().FrameOffset(*form), (TPoint{frame.left, frame.top + kMenuBar}));
}

// One starting place for the form, measured at the outer frame's corner. With `centred` set, left
// and top are only a decoy that the centring must override.
struct Placement {
  const char* name;
  int left, top;
  bool centred;
};

class FltkPlacementTest : public FltkFixture, public ::testing::WithParamInterface<Placement> {};

TEST_P(FltkPlacementTest, OuterFrameLandsWhereTheFormSays) {
  const Placement& p = GetParam();
  TTestForm* form = CreateForm();
  // Zero width and height must leave the size alone: the centred case below still reckons with the
  // full form size.
  form->SetBounds(p.left, p.top, 0, 0);
  if (p.centred) form->Position = poScreenCenter;
  const x11test::Geometry g = ShowAndWait(*form);
  // Where there is a window manager, its frame's top-left is the form's.
  const x11test::Frame frame = x11test::FrameOf(kTestFormTitle);
  // The expected corner of the outer frame. Centring shares out what the whole framed window, menu
  // bar included, leaves of the screen: on a 1000 pixel wide screen, a 300 pixel form with 5 pixel
  // borders would start at (1000 - 300 - 5 - 5) / 2 = 345.
  int want_x = p.left, want_y = p.top;
  if (p.centred) {
    const TSize screen = Ui().ScreenSize();
    want_x = (screen.cx - kTestFormWidth - frame.left - frame.right) / 2;
    want_y = (screen.cy - kTestFormHeight - kMenuBar - frame.top - frame.bottom) / 2;
  }
  // The server reports the window inside its frame, so the borders are added: a form at -50 with a
  // 5 pixel border has its window at -45.
  EXPECT_EQ(g.x, want_x + frame.left);
  EXPECT_EQ(g.y, want_y + frame.top);
  // The form must also report where it ended up, which in the centred case is no longer the 5, 5
  // it was given.
  EXPECT_EQ(form->GetLeft(), want_x);
  EXPECT_EQ(form->GetTop(), want_y);
}

// The last argument names each case after its `name` field, so these must stay unique and free of
// spaces and punctuation, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Places, FltkPlacementTest,
    ::testing::Values(Placement{"Designed", 100, 80, false},
                      Placement{"AgainstTheTopEdge", 30, 2, false},
                      Placement{"PartlyOffTheScreen", -50, 990, false},
                      Placement{"ScreenCentre", 5, 5, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(FltkUiTest, AMoveByTheWindowSystemIsReportedToTheForm) {
  TTestForm* form = CreateForm();
  ShowAndWait(*form);
  // xdotool moves the frame where there is one, the window itself otherwise.
  Background move("xdotool search --name '^Backend Test$' windowmove 321 234");
  move.Output();
  const x11test::Frame frame = x11test::FrameOf(kTestFormTitle);
  std::optional<x11test::Geometry> g;
  EXPECT_TRUE(PumpUntil([&] {
    g = x11test::FindWindow(kTestFormTitle);
    return g && g->x != 100;
  }));
  // Stops here when the window was not found, because the next condition dereferences `g`.
  ASSERT_TRUE(g);
  EXPECT_TRUE(PumpUntil([&] {
    return form->GetLeft() == g->x - frame.left && form->GetTop() == g->y - frame.top;
  }))
      << "form at " << form->GetLeft() << "," << form->GetTop();
}

TEST_F(FltkUiTest, MovingTheFormMovesTheWindow) {
  TTestForm* form = CreateForm();
  ShowAndWait(*form);
  form->SetBounds(140, 160, 0, 0);
  const x11test::Frame frame = x11test::FrameOf(kTestFormTitle);
  std::optional<x11test::Geometry> g;
  // The move passes through the server and maybe a window manager, so the new place is polled for,
  // not read at once.
  EXPECT_TRUE(PumpUntil([&] {
    g = x11test::FindWindow(kTestFormTitle);
    return g && g->x == 140 + frame.left && g->y == 160 + frame.top;
  }));
}

TEST_F(FltkUiTest, ClickOnAButtonReachesItsHandler) {
  TTestForm* form = CreateForm();
  const x11test::Geometry g = ShowAndWait(*form);
  // The click lands at 47, 22 in the client area, the same spot on the button that later tests
  // write as + 47 and + 22.
  const int x = g.x + 10 + 37;
  const int y = g.y + kMenuBar + 10 + 12;
  Background click(x11test::ClickCommand(x, y));
  EXPECT_TRUE(PumpUntil([&] { return form->clicks == 1; }));
  click.Output();
  // Goes on pumping after the first click has counted, so that a click delivered twice would show
  // up as 2.
  PumpFor(100ms);
  EXPECT_EQ(form->clicks, 1);
}

TEST_F(FltkUiTest, ClickBesideAButtonDoesNothing) {
  TTestForm* form = CreateForm();
  const x11test::Geometry g = ShowAndWait(*form);
  Background click(x11test::ClickCommand(g.x + 150, g.y + kMenuBar + 90));
  click.Output();
  // Nothing marks a click that has no effect, so the loop runs for a fixed time to give a wrong
  // one the chance to arrive.
  PumpFor(300ms);
  EXPECT_EQ(form->clicks, 0);
}

TEST_F(FltkUiTest, MenuItemPickedWithTheMouseReachesItsHandlerWhileTimersTick) {
  TTestForm* form = CreateForm();
  const x11test::Geometry g = ShowAndWait(*form);
  const int& ticks = CountTicks(50ms);
  // Minus one means not picked yet, which keeps a pick at zero ticks distinct from no pick at all.
  int ticks_at_pick = -1;
  form->Open1->OnClick = [&](TObject*) { ticks_at_pick = ticks; };
  // Open File, wait with the drop-down up, then take its first item.
  Background menu(x11test::ClickCommand(g.x + 12, g.y + kMenuBar / 2) +
                  " sleep 0.8 key Down Return");
  EXPECT_TRUE(PumpUntil([&] { return ticks_at_pick >= 0; }));
  menu.Output();
  // The menu stays open for 0.8 s, about 16 ticks of 50 ms; asking for ten leaves room for a slow
  // machine.
  EXPECT_GE(ticks_at_pick, 10) << "the timer stood still while the menu was open";
  EXPECT_EQ(form->quits, 0);
}

TEST_F(FltkUiTest, AltAndTheAccessLetterOpenTheMenu) {
  TTestForm* form = CreateForm();
  ShowAndWait(*form);
  Background keys("xdotool key alt+h sleep 0.3 key Down Return");
  EXPECT_TRUE(PumpUntil([&] { return form->abouts == 1; }));
  EXPECT_EQ(form->opens, 0);
}

TEST_F(FltkUiTest, EnterPressesTheFocusedButtonAndEscapeLeavesTheWindowOpen) {
  TTestForm* form = CreateForm();
  ShowAndWait(*form);
  // Escape goes first, so once Return's click has counted, a close caused by Escape would already
  // have been seen.
  Background keys("xdotool key Escape sleep 0.1 key Return");
  EXPECT_TRUE(PumpUntil([&] { return form->clicks == 1; }));
  EXPECT_EQ(form->closes, 0);
  EXPECT_TRUE(x11test::FindWindow(kTestFormTitle).value_or(x11test::Geometry{}).viewable);
}

TEST_F(FltkUiTest, AltF4AsksTheFormToClose) {
  TTestForm* form = CreateForm();
  ShowAndWait(*form);
  Background keys("xdotool key alt+F4");
  EXPECT_TRUE(PumpUntil([&] { return form->closes == 1; }));
  EXPECT_TRUE(Application->Terminated());  // it is the main form
}

TEST_F(FltkUiTest, TheHourglassShowsOverTheWindowUntilTheCursorIsReset) {
  TTestForm* form = CreateForm();
  const x11test::Geometry g = ShowAndWait(*form);
  // The pointer is first parked in the corner, so the second move really enters the window even if
  // an earlier test left it there.
  x11test::Run("xdotool mousemove 1 1 mousemove --sync " + std::to_string(g.x + 150) + " " +
               std::to_string(g.y + 100));
  PumpFor(100ms);
  const std::uint64_t normal = x11test::PointerShape();
  Screen->Cursor = crHourGlass;
  // Read without pumping the loop in between: the assignment itself must get the new shape to the
  // server.
  const std::uint64_t busy = x11test::PointerShape();  // at once: the handler may now block
  Screen->Cursor = crDefault;
  PumpFor(50ms);
  EXPECT_NE(busy, normal);
  EXPECT_EQ(x11test::PointerShape(), normal);
}

TEST_F(FltkUiTest, APostFromAnotherThreadWakesAnIdleLoop) {
  // With the heartbeat running, its 10 ms timer would end each Step and the post would be picked
  // up even without a wake-up.
  StopHeartbeat();  // nothing is due: the loop would wait for an hour
  std::atomic<bool> ran{false};
  const auto start = std::chrono::steady_clock::now();
  std::thread poster([&] {
    std::this_thread::sleep_for(200ms);
    Loop().Post([&] { ran = true; });
  });
  while (!ran && std::chrono::steady_clock::now() - start < 5s) Loop().Step();
  poster.join();
  EXPECT_TRUE(ran);
  // The post comes after 200 ms, so finishing within 2 s shows that the post ended the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST_F(FltkUiTest, AModalFormTakesTheInputUntilItIsClosed) {
  TTestForm* main_form = CreateForm();
  const x11test::Geometry main = ShowAndWait(*main_form);
  TTestForm* dialog = nullptr;
  Application->CreateForm(&dialog);
  dialog->Caption = "Modal Test";
  dialog->Position = poScreenCenter;
  // Try the main window's button, then close the dialog from the keyboard.
  Background user("xdotool search --sync --onlyvisible --name '^Modal Test$' >/dev/null; "
                  "sleep 0.3; " + x11test::ClickCommand(main.x + 47, main.y + kMenuBar + 22) +
                  "; sleep 0.2; xdotool key alt+F4");
  // ShowModal returns only after the dialog closes, so the script that closes it has to be running
  // beforehand; its search holds the click back until the dialog is visible.
  const int result = dialog->ShowModal();
  user.Output();
  EXPECT_EQ(result, mrCancel);
  EXPECT_EQ(main_form->clicks, 0) << "the main window took a click under a modal form";
  EXPECT_FALSE(x11test::FindWindow("Modal Test").value_or(x11test::Geometry{}).viewable);
  // Afterwards the main window takes input again.
  Background click(x11test::ClickCommand(main.x + 47, main.y + kMenuBar + 22));
  EXPECT_TRUE(PumpUntil([&] { return main_form->clicks == 1; }));
}

TEST_F(FltkUiTest, AReportRaisedWhileAMenuIsOpenClosesTheMenuAndTakesTheKeyboard) {
  TTestForm* form = CreateForm();
  const x11test::Geometry g = ShowAndWait(*form);
  // A timer fails while the File menu is down: its report must be answerable.
  Loop().AddOneShot(Loop().Now() + std::chrono::milliseconds(900),
                    [] { throw Exception("Tick failed"); });
  // The report window takes this title, which is how the script below finds it.
  Application->Title = "Menu Report";
  Background user(x11test::ClickCommand(g.x + 12, g.y + kMenuBar / 2) +
                  "; xdotool search --sync --onlyvisible --name '^Menu Report$' >/dev/null; "
                  "sleep 0.3; xwininfo -name 'Menu Report'; xdotool key Return");
  // The loop must keep turning while the script runs, since the menu, the failing timer and the
  // answer to Return all depend on it.
  EXPECT_TRUE(PumpUntil([&] { return user.Done(); }, std::chrono::milliseconds(8000)));
  // The script ran xwininfo while the report was up, so its output proves the report was visible
  // before Return dismissed it.
  EXPECT_NE(user.Output().find("IsViewable"), std::string::npos);
  PumpFor(std::chrono::milliseconds(200));
  EXPECT_FALSE(x11test::FindWindow("Menu Report").value_or(x11test::Geometry{}).viewable);
  // Return must have gone to the report: had the menu kept the keyboard, it could have picked an
  // item.
  EXPECT_EQ(form->opens + form->quits, 0);
  // The menu has let go of the mouse: the window takes clicks again.
  Background click(x11test::ClickCommand(g.x + 47, g.y + kMenuBar + 22));
  EXPECT_TRUE(PumpUntil([&] { return form->clicks == 1; }));
}

TEST_F(FltkUiTest, AWindowManagerMayMinimiseTheWindowButNotResizeOrMaximiseIt) {
  TTestForm* form = CreateForm();
  ShowAndWait(*form);
  const std::string actions =
      x11test::Run(std::string("xprop -name '") + kTestFormTitle + "' _NET_WM_ALLOWED_ACTIONS");
  // The window manager sets this property, so without one there is nothing to check.
  if (actions.find("_NET_WM_ACTION") == std::string::npos)
    GTEST_SKIP() << "no window manager on this server";
  EXPECT_NE(actions.find("_NET_WM_ACTION_MINIMIZE"), std::string::npos) << actions;
  EXPECT_EQ(actions.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << actions;
  EXPECT_EQ(actions.find("_NET_WM_ACTION_RESIZE"), std::string::npos) << actions;
}
