#include "ui/fltk/FltkUi.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstdlib>

#include "ui/fltk/FontMap.h"
#include "ui/fltk/FormWindow.h"
#include "ui/fltk/ImageCache.h"
#include "ui/fltk/MessageBoxWindow.h"
#include "ui/fltk/X11Window.h"
#include "setup/Setup.h"

using fltk_ui::FormWindow;

namespace {
// Longest single wait when no timer is due; any event or Wake ends it sooner.
constexpr double kIdleWait = 3600.0;

Fl_Cursor FltkCursor(TCursor cursor) {
  // The arrow is set outright: a window left without a cursor of its own
  // would show whatever its parent (the root window) shows.
  return cursor == crHourGlass ? FL_CURSOR_WAIT : FL_CURSOR_ARROW;
}

// Auto-sized labels were measured in the layout's font; ours differs a little,
// so each takes the size of its text in the font it is drawn with.
void FitAutoSizedLabels(TForm& form, UiBackend& ui) {
  for (int i = 0; i < form.ComponentCount(); ++i) {
    auto* label = dynamic_cast<TLabel*>(form.Component(i));
    if (!label || !label->AutoSize || label->GetCaption().empty()) continue;
    const TSize size = ui.TextExtent(label->GetCaption(), label->EffectiveFont());
    label->SetBounds(label->GetLeft(), label->GetTop(), size.cx, size.cy);
  }
}
}  // namespace

FltkUi::FltkUi(const std::string& display, std::function<void()> on_display_lost)
    : images_(std::make_unique<fltk_ui::ImageCache>()) {
  OpenDisplay(display, std::move(on_display_lost));
}

FltkUi::~FltkUi() {
  for (const auto& [fd, watch] : watched_) Fl::remove_fd(fd);
  windows_.clear();
  Fl::do_widget_deletion();
}

void FltkUi::OpenDisplay(const std::string& display, std::function<void()> on_display_lost) {
  if (display_open_) return;
  // FLTK would end the process from inside its own call; say why instead.
  if (!fltk_ui::x11::OpenDisplay(display, std::move(on_display_lost))) {
    platform::Warn("cannot open the X display \"" + display + "\"");
    std::exit(1);
  }
  Fl::lock();  // lets other threads wake the loop with Fl::awake
  Fl::visual(FL_DOUBLE | FL_RGB);
  Fl::background(192, 192, 192);
  Fl::foreground(0, 0, 0);
  fltk_ui::RegisterFonts();
  pixels_per_inch_ = fltk_ui::x11::ResourcePixelsPerInch();
  // The window class names the program, as X desktops group windows by it.
  Fl_Window::default_xclass(program_invocation_short_name);
  display_open_ = true;
}

FormWindow* FltkUi::WindowOf(const TForm& form) const {
  auto it = windows_.find(&form);
  return it == windows_.end() ? nullptr : it->second.get();
}

FormWindow& FltkUi::WindowFor(TForm& form) {
  if (FormWindow* window = WindowOf(form)) return *window;
  FitAutoSizedLabels(form, *this);
  auto window = std::make_unique<FormWindow>(form, *images_);
  FormWindow& result = *window;
  windows_[&form] = std::move(window);
  return result;
}

void FltkUi::ShowForm(TForm& form) {
  FormWindow& window = WindowFor(form);
  Fl_Window* owner = nullptr;
  if (form.IsModal() || form.BorderStyle == bsDialog)
    if (const TForm* main = Application->MainForm(); main && main != &form)
      owner = WindowOf(*main);
  window.Present(owner);
  window.cursor(FltkCursor(cursor_));
}

void FltkUi::HideForm(TForm& form) {
  FormWindow* window = WindowOf(form);
  if (!window) return;
  const bool was_modal = window->modal();
  window->set_non_modal();
  window->hide();
  if (!was_modal) return;
  // The window that was active before the modal one takes the keyboard again.
  for (auto& [other, other_window] : windows_)
    if (other_window->shown() && other_window->modal()) return fltk_ui::x11::Activate(*other_window);
  if (const TForm* main = Application->MainForm())
    if (FormWindow* main_window = WindowOf(*main); main_window && main_window->shown())
      fltk_ui::x11::Activate(*main_window);
}

void FltkUi::FormDestroyed(TForm& form) {
  auto it = windows_.find(&form);
  if (it == windows_.end()) return;
  it->second->hide();
  // The window may be inside its own event handling; FLTK deletes it later.
  Fl::delete_widget(it->second.release());
  windows_.erase(it);
}

void FltkUi::FormChanged(TForm& form) {
  if (FormWindow* window = WindowOf(form)) window->Sync();
}

void FltkUi::SetCursor(TCursor cursor) {
  cursor_ = cursor;
  for (auto& [form, window] : windows_)
    if (window->shown()) window->cursor(FltkCursor(cursor));
  // The handler that set it may now block for a while: show it at once.
  Fl::flush();
  fltk_ui::x11::Sync();
}

int FltkUi::MessageBox(const MessageBoxRequest& request) {
  // A box raised while a drop-down holds the mouse (a timer's error report)
  // takes the input: the drop-down sees it lost the grab and closes.
  if (Fl::grab()) Fl::grab(nullptr);
  fltk_ui::MessageBoxWindow box(request, *images_, fltk_ui::UiScale{ScreenPixelsPerInch()});
  Fl_Window* owner = nullptr;
  for (auto& [form, window] : windows_)
    if (window->shown() && (!owner || window->modal())) owner = window.get();
  if (const TForm* main = Application->MainForm(); !owner && main) owner = WindowOf(*main);
  box.Present(owner);
  box.cursor(FL_CURSOR_ARROW);
  boxes_.push_back(&box);
  struct Forget {
    std::vector<fltk_ui::MessageBoxWindow*>& boxes;
    ~Forget() { boxes.pop_back(); }
  } forget{boxes_};
  // A nested loop: the program's timers and posted messages keep running.
  auto& loop = platform::SetupLoop();
  // The application asked to end (the session ends) takes the box down too.
  while (!box.Done() && box.shown() && !Application->Terminated()) loop.Step();
  box.set_non_modal();
  box.hide();
  for (auto& [form, window] : windows_)
    if (window.get() == owner && window->shown()) fltk_ui::x11::Activate(*window);
  return IDOK;
}

void FltkUi::PressMessageBoxOk() {
  if (!boxes_.empty()) boxes_.back()->Dismiss();
}

TRect FltkUi::MessageBoxBounds() {
  if (boxes_.empty()) return {};
  const fltk_ui::MessageBoxWindow& box = *boxes_.back();
  return {box.x(), box.y(), box.x() + box.w(), box.y() + box.h()};
}

int FltkUi::MenuBarHeight(const TForm& form) {
  const fltk_ui::UiScale scale{form.PixelsPerInch};
  return form.Menu && !form.Menu->Items.empty() ? scale(fltk_ui::kMenuBarHeight) : 0;
}

TSize FltkUi::TextExtent(const String& text, const TFont& font) {
  return fltk_ui::MeasureText(font, fltk_ui::ToUtf8(text));
}

TSize FltkUi::ScreenSize() { return {Fl::w(), Fl::h()}; }

TPoint FltkUi::FrameOffset(const TForm& form) {
  const fltk_ui::x11::FrameExtents frame = fltk_ui::KnownFrameExtents();
  return {frame.left, frame.top + MenuBarHeight(form)};
}

void FltkUi::WaitForEvents(std::optional<events::Micros> deadline) {
  double timeout = kIdleWait;
  if (deadline) {
    const auto left = *deadline - platform::SetupLoop().Now();
    timeout = std::clamp(static_cast<double>(left.count()) / 1e6, 0.0, kIdleWait);
  }
  Fl::wait(timeout);
}

void FltkUi::Wake() { Fl::awake(static_cast<void*>(nullptr)); }

void FltkUi::Watch(int fd, bool writable, std::function<void()> ready) {
  Unwatch(fd);
  watched_[fd] = std::move(ready);
  const auto wake = [](int ready_fd, void* self) {
    auto& watched = static_cast<FltkUi*>(self)->watched_;
    const auto found = watched.find(ready_fd);
    if (found == watched.end()) return;
    const auto ready_now = found->second;  // it may unwatch itself
    try {
      ready_now();
    } catch (...) {
      // Not through FLTK's C frames: report it from the loop instead.
      platform::SetupLoop().Post(
          [error = std::current_exception()] { std::rethrow_exception(error); });
    }
  };
  Fl::add_fd(fd, FL_READ | (writable ? FL_WRITE : 0), wake, this);
}

void FltkUi::Unwatch(int fd) {
  if (watched_.erase(fd)) Fl::remove_fd(fd);
}

