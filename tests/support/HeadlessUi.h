#pragma once
// The window system of behaviour tests: no windows, a virtual clock that the
// test moves, modal boxes answered by the test, and a record of everything
// the program showed (boxes, cursors, forms).

#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "VirtualClock.h"
#include "forms/UiBackend.h"

class HeadlessUi final : public UiBackend {
 public:
  struct Box {
    String text;
    String caption;
    unsigned flags = 0;
  };

  // A test names this backend in the setup it installs, with a loop on its
  // clock that waits on it (MakeUiLoop(ui.Clock(), &ui)).
  HeadlessUi() = default;
  HeadlessUi(const HeadlessUi&) = delete;
  HeadlessUi& operator=(const HeadlessUi&) = delete;

  // Moves the virtual clock forward, dispatching every timer and posted
  // message of the installed setup's loop on the way, each at its own due
  // time.
  void Advance(std::chrono::milliseconds duration);
  events::Micros Now() const { return clock_.Now(); }
  events::VirtualClock& Clock() { return clock_; }

  // Input, as a user gives it. Ignored, like real input, while a modal box or
  // another form's modal loop has the program's windows disabled.
  void Click(TControl& control);
  void ClickMenu(TMenuItem& item);
  void PressKey(TForm& form, int key);
  void PressAltKey(TForm& form, char letter);  // Alt and a letter
  void CloseWindow(TForm& form);
  // Whether input to this form would be taken now.
  bool AcceptsInput(const TForm& form) const;

  // Runs while a message box is up (it may Advance time or give input); the
  // box is then dismissed with OK.
  std::function<void(const Box&)> OnBox;
  // Runs when a form is shown modally; it must end the modal loop (click a
  // button, close the window).
  std::function<void(TForm&)> OnModalForm;
  // What the loop does each time it would wait for input: the next action,
  // or, when there is none, an error (a test that forgot to end the loop).
  std::deque<std::function<void()>> Script;

  std::vector<Box> boxes;
  std::vector<TCursor> cursors;     // every cursor set, in order
  std::vector<String> shown_forms;  // class names, each time a form is shown
  int BoxDepth() const { return box_depth_; }
  TSize screen{1280, 1024};
  int pixels_per_inch = 96;  // forms created from now on are scaled for it
  TPoint frame{4, 42};  // left border; title bar + menu bar + top border
  int menu_bar_height = 19;  // part of frame.Y on forms with a menu
  TRect box_bounds{500, 400, 780, 520};  // where a box that is up stands
  int box_presses = 0;  // OK presses while a box was up

  // UiBackend
  void ShowForm(TForm& form) override;
  void HideForm(TForm& form) override;
  void FormDestroyed(TForm& form) override;
  void FormChanged(TForm&) override {}
  void SetCursor(TCursor cursor) override { cursors.push_back(cursor); }
  int MessageBox(const MessageBoxRequest& request) override;
  // The box is answered when OnBox returns; a press only counts.
  void PressMessageBoxOk() override { box_presses += box_depth_ > 0; }
  TRect MessageBoxBounds() override { return box_depth_ > 0 ? box_bounds : TRect{}; }
  int MenuBarHeight(const TForm& form) override;
  TSize TextExtent(const String& text, const TFont& font) override;
  TSize ScreenSize() override { return screen; }
  int ScreenPixelsPerInch() override { return pixels_per_inch; }
  TPoint FrameOffset(const TForm&) override { return frame; }
  void Watch(int fd, bool, std::function<void()> ready) override { watched_[fd] = std::move(ready); }
  void Unwatch(int fd) override { watched_.erase(fd); }
  void WaitForEvents(std::optional<events::Micros> deadline) override;
  void Wake() override {}

 private:
  // Runs the watch of every descriptor that has something to read; false
  // when none had.
  bool RunReadyWatches();

  std::map<int, std::function<void()>> watched_;
  events::VirtualClock clock_;
  std::vector<TForm*> modal_forms_;
  int box_depth_ = 0;
};
