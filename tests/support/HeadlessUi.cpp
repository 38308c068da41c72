/*
 * Lets tests drive forms with no window system, on a clock that moves only when told. Advance
 * steps that clock from one due timer to the next, and simulated clicks and keys reach a form only
 * if AcceptsInput agrees. That answer rests on the open message boxes and on the stack of modal
 * forms, which ShowForm and HideForm keep. When the program waits for input, WaitForEvents serves
 * ready descriptors or else runs the test's next scripted action.
 */
#include "HeadlessUi.h"

#include <poll.h>

#include <algorithm>
#include <stdexcept>

#include "forms/Scaling.h"
#include "setup/Setup.h"

namespace {

// As the real loop does: what a posted message posts in turn (a play's end
// telling the media bar) is handled at the same time, not a step later.
void ProcessAllPending(events::EventLoop& loop) {
  do loop.ProcessPending();
  while (loop.HasPosted());
}

}  // namespace

void HeadlessUi::Advance(std::chrono::milliseconds duration) {
  auto& loop = platform::SetupLoop();
  const events::Micros target = clock_.Now() + duration;
  RunReadyWatches();
  ProcessAllPending(loop);
  for (;;) {
    // Asked again on each round, since a handler may add or remove timers. With timers due at 30
    // and 70 ms, advancing 100 ms from 0 stops at 30, 70 and then 100.
    const auto next = loop.NextDue();
    if (!next || *next > target) break;
    // A timer already overdue runs at the present time; the clock is not turned back for it.
    if (*next > clock_.Now()) clock_.Set(*next);
    ProcessAllPending(loop);
  }
  clock_.Set(target);
  ProcessAllPending(loop);
}

bool HeadlessUi::AcceptsInput(const TForm& form) const {
  if (box_depth_ > 0) return false;
  if (!form.Showing() || !form.GetEnabled()) return false;
  // Among modal forms only the one shown last takes input.
  return modal_forms_.empty() || modal_forms_.back() == &form;
}

void HeadlessUi::Click(TControl& control) {
  TForm* form = control.OwningForm();
  if (!form || !AcceptsInput(*form) || !control.GetVisible()) return;
  const TPoint origin = control.ClientOrigin();
  // Aims at the control's middle and goes through the form's own mouse handling.
  const int x = origin.X + control.GetWidth() / 2;
  const int y = origin.Y + control.GetHeight() / 2;
  form->ClientMouseDown(x, y);
  form->ClientMouseUp(x, y);
}

void HeadlessUi::ClickMenu(TMenuItem& item) {
  auto* form = dynamic_cast<TForm*>(item.GetOwner());
  if (!form || !AcceptsInput(*form)) return;
  form->MenuClick(&item);
}

void HeadlessUi::PressKey(TForm& form, int key) {
  if (AcceptsInput(form)) form.ClientKey(key);
}

void HeadlessUi::PressAltKey(TForm& form, char letter) {
  if (AcceptsInput(form)) form.AccessKey(letter);
}

void HeadlessUi::CloseWindow(TForm& form) {
  if (AcceptsInput(form)) form.CloseRequested();
}

void HeadlessUi::ShowForm(TForm& form) {
  shown_forms.push_back(form.ClassName());
  if (!form.IsModal()) return;
  modal_forms_.push_back(&form);
  // Called after the push, so the callback can already send input to this form.
  if (OnModalForm) OnModalForm(form);
}

void HeadlessUi::HideForm(TForm& form) {
  // Removes the form wherever it stands and does nothing if it is absent, so FormDestroyed can use
  // it to leave no dangling pointer.
  modal_forms_.erase(std::remove(modal_forms_.begin(), modal_forms_.end(), &form),
                     modal_forms_.end());
}

void HeadlessUi::FormDestroyed(TForm& form) { HideForm(form); }

int HeadlessUi::MessageBox(const MessageBoxRequest& request) {
  boxes.push_back({request.text, request.caption, request.flags});
  // A copy, because OnBox may open another box, and growing the vector would invalidate a
  // reference.
  const Box box = boxes.back();
  ++box_depth_;
  try {
    if (OnBox) OnBox(box);
  } catch (...) {
    // Without this, a throwing callback would leave input blocked.
    --box_depth_;
    throw;
  }
  --box_depth_;
  return IDOK;
}

TSize HeadlessUi::TextExtent(const String& text, const TFont& font) {
  // Rough metrics of the 8-point window font, as designed and enlarged with
  // the font; tests that care about pixels run against the real backend.
  const int ppi = font.PixelsPerInch > 0 ? font.PixelsPerInch : 96;
  // At 96 ppi a Height of -11 gives a cell of 13 and an advance of 6, so ten characters measure 60
  // by 13; -22 at 192 ppi gives 120 by 26.
  const int height = MulDiv(font.Height < 0 ? -font.Height : font.Height, 96, ppi);
  const int cell = height > 12 ? height + 5 : height + 2;
  const int advance = font.Bold ? height * 7 / 11 + 1 : height * 6 / 11;
  return {MulDiv(static_cast<int>(text.size()) * advance, ppi, 96), MulDiv(cell, ppi, 96)};
}

bool HeadlessUi::RunReadyWatches() {
  std::vector<int> ready;
  for (const auto& [fd, watch] : watched_) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) ready.push_back(fd);
  }
  // Callbacks may change watched_, so the ready descriptors are collected first and each is looked
  // up again before its call.
  for (int fd : ready)
    if (auto it = watched_.find(fd); it != watched_.end()) it->second();
  return !ready.empty();
}

void HeadlessUi::WaitForEvents(std::optional<events::Micros>) {
  if (RunReadyWatches()) return;  // that was the outside event
  if (Script.empty())
    throw std::logic_error("headless loop is waiting for input and the test gave none");
  // Taken off the queue before it runs, so an action that waits in turn gets the next one.
  auto action = std::move(Script.front());
  Script.pop_front();
  action();
}

int HeadlessUi::MenuBarHeight(const TForm& form) {
  return form.Menu && !form.Menu->Items.empty() ? menu_bar_height : 0;
}
