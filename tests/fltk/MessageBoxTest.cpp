// Message boxes on a real server: modal over the program's windows, icon by
// flag, dismissed by Enter, Space, Esc or a click on OK, while the program's
// timers go on ticking underneath.

#include "FltkFixture.h"
#include "ui/fltk/FormMenu.h"
#include "ui/fltk/ImageCache.h"
#include "ui/fltk/MessageBoxWindow.h"

using namespace std::chrono_literals;
using x11test::Background;

namespace {
constexpr const char* kBoxTitle = "Test Box";

struct BoxCase {
  const char* name;
  unsigned flags;
  const char* dismiss;  // xdotool command ending the box
  // Chosen to fall on a part of the icon that is filled with its main colour; counted from the
  // box's own top-left, with no menu bar to add.
  int x, y;             // a pixel of the icon, in the box's client area
  std::uint32_t rgb;    // and its colour
};

std::string Screenshots() { return ::testing::TempDir(); }
}  // namespace

class MessageBoxTest : public FltkFixture, public ::testing::WithParamInterface<BoxCase> {};

// MessageBox blocks this thread until the box is dismissed, so everything done to the box is
// scripted beforehand and run by a Background thread. The checks come after both have ended.
TEST_P(MessageBoxTest, BoxShowsItsIconAndTimersTickUntilItIsDismissed) {
  const BoxCase& c = GetParam();
  TTestForm* form = CreateForm();
  const x11test::Geometry main = ShowAndWait(*form);
  // Held by reference, so that the value read after the box closes includes the ticks counted
  // while it was up.
  const int& ticks = CountTicks(50ms);
  const std::string png = Screenshots() + "/box_" + c.name + ".png";
  // While the box is up: look at it, try the window under it, then dismiss it.
  const std::string click_main =
      x11test::ClickCommand(main.x + 47, main.y + fltk_ui::kMenuBarHeight + 22);
  // The order matters: the search waits until the box is visible, the half second gives the timer
  // time to tick, and the screenshot is taken before the last command closes the box. The click on
  // the main window also has to come while the box is still up.
  Background user("xdotool search --sync --onlyvisible --name '^" + std::string(kBoxTitle) +
                  "$' >/dev/null; sleep 0.5; xwininfo -name '" + kBoxTitle + "'; import -window "
                  "\"$(xdotool search --name '^" + kBoxTitle + "$' | head -n1)\" '" + png + "'; " +
                  click_main + "; sleep 0.1; " + c.dismiss);
  const int answer = Application->MessageBox("First line\nand a second, longer line", kBoxTitle,
                                             c.flags);
  // Output joins the thread, so it may only be called once MessageBox has returned. Called
  // earlier, it would wait for a script that is itself waiting for the box.
  const std::string info = user.Output();
  EXPECT_EQ(answer, IDOK);
  // The script sleeps 0.5 and 0.1 seconds with the box up, room for about 12 ticks of 50 ms; 8
  // leaves a margin for a slow machine.
  EXPECT_GE(ticks, 8) << "the timer stood still under the box";
  EXPECT_NE(info.find("IsViewable"), std::string::npos) << info;
  // The scripted click at (47, 22) hits the middle of Button1, 10 + 75 / 2 and 10 + 25 / 2, so a
  // window still taking input would have counted it.
  EXPECT_EQ(form->clicks, 0) << "the window under the modal box took a click";
  EXPECT_EQ(x11test::PixelAt(png, c.x, c.y), c.rgb);
  PumpFor(100ms);
  // A box that is gone altogether counts as not viewable too, through the default Geometry.
  EXPECT_FALSE(x11test::FindWindow(kBoxTitle).value_or(x11test::Geometry{}).viewable);
}

// The click case reads X, Y, WIDTH and HEIGHT from xdotool's shell output and aims at the middle
// of the box, 24 pixels above its bottom edge. The pointer goes to (1, 1) first, because --sync
// waits for it to move.
INSTANTIATE_TEST_SUITE_P(
    Boxes, MessageBoxTest,
    ::testing::Values(
        BoxCase{"ErrorEnter", MB_ICONERROR, "xdotool key Return", 16, 28, 0xFF0000},
        BoxCase{"WarningSpace", MB_ICONWARNING, "xdotool key space", 27, 32, 0xFFFF00},
        BoxCase{"InformationEscape", MB_ICONINFORMATION, "xdotool key Escape", 28, 27, 0x0000FF},
        BoxCase{"InformationClickOk", MB_ICONINFORMATION,
                "eval $(xdotool search --name '^Test Box$' getwindowgeometry --shell); "
                "xdotool mousemove 1 1 mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT - 24)) click 1",
                28, 27, 0x0000FF}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A TEST_F on a parameterised fixture has no parameter, so GetParam must not be called here. The
// script finds the box by the exact title, which proves the caption.
TEST_F(MessageBoxTest, ExceptionReportIsAnErrorBoxCaptionedWithTheTitle) {
  Application->Title = "Report Test";
  Background user(
      "xdotool search --sync --onlyvisible --name '^Report Test$' >/dev/null; sleep 0.3; "
      "xwininfo -name 'Report Test'; xdotool key Return");
  const Exception error("Something failed");
  Application->ShowException(&error);
  EXPECT_NE(user.Output().find("IsViewable"), std::string::npos);
}

struct TextCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;  // empty: only check that it wraps within the screen
};

class MessageBoxTextTest : public FltkFixture, public ::testing::WithParamInterface<TextCase> {};

TEST_P(MessageBoxTextTest, LineFeedsAndTheScreenWidthBreakTheText) {
  const TextCase& c = GetParam();
  fltk_ui::ImageCache images;
  // The box is built but not shown: its lines and size are already settled by the constructor.
  const fltk_ui::MessageBoxWindow box({c.text, "Lines", MB_ICONINFORMATION}, images);
  if (!c.lines.empty()) {
    EXPECT_EQ(box.Lines(), c.lines);
    return;
  }
  EXPECT_GT(box.Lines().size(), 1u);
  std::string joined;
  for (const std::string& line : box.Lines()) {
    // Five eighths of the screen is the widest a line may be, 800 pixels on a screen of 1280.
    EXPECT_LE(Ui().TextExtent(line, TFont{}).cx, Ui().ScreenSize().cx * 5 / 8) << line;
    // Wrapping replaces the space at a break, so joining the lines with single spaces must give
    // back the original text, with no word lost or repeated.
    joined += (joined.empty() ? "" : " ") + line;
  }
  EXPECT_EQ(joined, c.text);
  EXPECT_LT(box.w(), Ui().ScreenSize().cx);
}

namespace {
// Words(3) gives "word0 word1 word2"; the numbers make each word distinct, so a lost or swapped
// one shows up in the comparison.
std::string Words(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? " word" : "word") + std::to_string(i);
  return text;
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Texts, MessageBoxTextTest,
    ::testing::Values(
        TextCase{"OneLine", "Disc", {"Disc"}},
        TextCase{"LineFeed", "Programmed by someone\nE-mail:someone@example",
                 {"Programmed by someone", "E-mail:someone@example"}},
        TextCase{"CarriageReturnsDropped", "one\r\ntwo", {"one", "two"}},
        TextCase{"EmptyLineKept", "one\n\ntwo", {"one", "", "two"}},
        TextCase{"LongLineWraps", Words(120), {}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(FltkFixture, OnATwiceFinerScreenTheBoxIsTwiceAsLarge) {
  fltk_ui::ImageCache images;
  const MessageBoxRequest request{"Programmed by someone\nE-mail:someone@example.org", "Author",
                                  MB_ICONINFORMATION};
  const fltk_ui::MessageBoxWindow normal(request, images);
  // 192 pixels per inch is twice the usual 96; the same request and image cache serve both boxes,
  // so only the scale differs.
  const fltk_ui::MessageBoxWindow fine(request, images, fltk_ui::UiScale{192});
  EXPECT_EQ(fine.Lines(), normal.Lines());
  // Margins, icon, button and text cells all double; text widths within a
  // few pixels, as the face is hinted at each size.
  EXPECT_NEAR(fine.w(), 2 * normal.w(), 8);
  // Heights can be compared exactly, since a text line doubles without rounding, from 13 to 26
  // pixels.
  EXPECT_EQ(fine.h(), 2 * normal.h());
}
