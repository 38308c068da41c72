#include "ui/fltk/FormWindow.h"

#include <FL/Fl.H>

#include <cctype>

#include "events/EventLoop.h"
#include "ui/fltk/FltkCanvas.h"
#include "setup/Setup.h"
#include "ui/fltk/FontMap.h"

namespace fltk_ui {
namespace {
x11::FrameExtents g_frame_extents;
bool g_frame_learned = false;  // the window manager has described its frame
bool g_frame_waited = false;   // one window waited for that in vain

// How long a window manager may take to carry out a move we asked for.
constexpr auto kMoveSettles = std::chrono::seconds(1);

// A window manager that describes its frame only after the first window
// stopped waiting: take the frame then, and put every window where its form
// says, now that the frame's size is known.
int TakeLateFrame(void* event, void*) {
  if (g_frame_learned) return 0;
  for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window)) {
    auto* form_window = dynamic_cast<FormWindow*>(window);
    if (!form_window) continue;
    const auto extents = x11::FrameExtentsChange(event, *form_window);
    if (!extents) continue;
    g_frame_extents = *extents;
    g_frame_learned = true;
    for (Fl_Window* other = Fl::first_window(); other; other = Fl::next_window(other))
      if (auto* shown = dynamic_cast<FormWindow*>(other)) shown->PlaceFrame();
    break;
  }
  return 0;  // FLTK handles the event as well
}

std::unique_ptr<Fl_RGB_Image> MakeIcon(const TBitmap& bitmap) {
  const std::vector<unsigned char> rgba = ToRgba(bitmap);
  Fl_RGB_Image view(rgba.data(), bitmap.Width, bitmap.Height, 4);
  // copy() gives an image that owns its pixels.
  return std::unique_ptr<Fl_RGB_Image>(static_cast<Fl_RGB_Image*>(view.copy()));
}
}  // namespace

x11::FrameExtents KnownFrameExtents() { return g_frame_extents; }

FormWindow::FormWindow(TForm& form, ImageCache& images)
    : Fl_Double_Window(form.ClientWidth, form.ClientHeight), form_(form), images_(images),
      menu_(*this, form.Menu, UiScale{form.PixelsPerInch}) {
  end();
  box(FL_NO_BOX);  // draw() paints every pixel
  callback([](Fl_Widget* widget, void*) {
    // The title-bar close button, Alt+F4 or the window menu's Close.
    static_cast<FormWindow*>(widget)->form_.CloseRequested();
  });
  SyncTitleAndSize();
  std::vector<const Fl_RGB_Image*> icons;
  for (const TBitmap& image : form.IconImages) {
    if (image.Empty()) continue;
    icons_.push_back(MakeIcon(image));
    icons.push_back(icons_.back().get());
  }
  if (!icons.empty()) this->icons(icons.data(), static_cast<int>(icons.size()));
}

FormWindow::~FormWindow() { hide(); }

void FormWindow::SyncTitleAndSize() {
  const String title = ToUtf8(form_.GetCaption());
  if (title != title_) {
    title_ = title;
    copy_label(title_.c_str());
  }
  const int width = form_.ClientWidth;
  const int height = form_.ClientHeight + ClientTop();
  if (width == w() && height == h() && sized_) return;
  sized_ = true;
  // A fixed border: the window manager may neither resize nor maximise it.
  // FLTK rewrites the window manager hints here, so ours go on again after.
  size_range(width, height, width, height);
  placing_ = true;
  size(width, height);
  placing_ = false;
  if (shown()) SetFrameButtons();
}

void FormWindow::SetFrameButtons() {
  const bool dialog = form_.BorderStyle == bsDialog || form_.IsModal();
  x11::SetFrameButtons(*this, dialog, form_.Minimize && !dialog, owner_);
}

void FormWindow::Present(Fl_Window* owner) {
  SyncTitleAndSize();
  if (form_.IsModal())
    set_modal();
  else
    set_non_modal();
  x11::FrameExtents frame = KnownFrameExtents();
  placing_ = true;
  position(form_.GetLeft() + frame.left, form_.GetTop() + frame.top);
  show();
  owner_ = owner;
  SetFrameButtons();
  x11::WatchFrameExtents(*this);
  if (!g_frame_learned && !g_frame_waited && x11::HasWindowManager()) {
    static const bool watching = (Fl::add_system_handler(TakeLateFrame, nullptr), true);
    (void)watching;
    if (const auto extents = x11::LearnFrameExtents(*this)) {
      g_frame_extents = *extents;
      g_frame_learned = true;
    } else {
      g_frame_waited = true;
    }
  }
  placing_ = false;
  // FLTK keeps new windows on the screen; the form may want otherwise, and the
  // window manager may have placed it by its own rules.
  PlaceFrame();
  x11::Activate(*this);
}

void FormWindow::PlaceFrame() {
  const x11::FrameExtents frame = KnownFrameExtents();
  frame_position_ = {form_.GetLeft(), form_.GetTop()};
  const TPoint client{frame_position_.X + frame.left, frame_position_.Y + frame.top};
  x11::MoveClient(*this, client.X, client.Y);
  moving_to_ = client;
  moving_until_ = std::chrono::steady_clock::now() + kMoveSettles;
}

void FormWindow::Sync() {
  SyncTitleAndSize();
  if (shown() && TPoint{form_.GetLeft(), form_.GetTop()} != frame_position_) PlaceFrame();
  redraw();
}

void FormWindow::resize(int x, int y, int w, int h) {
  Fl_Double_Window::resize(x, y, w, h);
  if (placing_ || !shown()) return;
  if (moving_to_) {
    // Until the window reaches the place just asked for, a notice of where
    // it was before is stale, not a move by the user.
    const bool arrived = x == moving_to_->X && y == moving_to_->Y;
    if (arrived || std::chrono::steady_clock::now() > moving_until_) moving_to_.reset();
    if (moving_to_ || arrived) return;
  }
  // The window manager or the user moved us: tell the form where its frame is.
  const x11::FrameExtents frame = KnownFrameExtents();
  const TPoint outer{x - frame.left, y - frame.top};
  if (outer == frame_position_) return;
  frame_position_ = outer;
  form_.FrameMoved(outer.X, outer.Y);
}

void FormWindow::draw() {
  try {
    menu_.Draw(w());
    FltkCanvas canvas(0, ClientTop(), form_.ClientWidth, form_.ClientHeight, images_);
    form_.Paint(canvas);
  } catch (...) {
    // Painting runs inside FLTK; report the failure from the loop instead.
    platform::SetupLoop().Post(
        [error = std::current_exception()] { std::rethrow_exception(error); });
  }
}

void FormWindow::OpenMenu(int title, bool by_keyboard) {
  TMenuItem* item = menu_.Open(title, by_keyboard);
  if (item) form_.MenuClick(item);
}

bool FormWindow::HandleKey() {
  const int key = Fl::event_key();
  const bool alt = Fl::event_state(FL_ALT) != 0;
  if (alt && key == FL_F + 4) {
    form_.CloseRequested();
    return true;
  }
  if (menu_.Selected() >= 0) return HandleBarKey(key);
  if (key == FL_F + 10 && !alt && menu_.TitleCount() > 0) {
    menu_.Select(0);
    return true;
  }
  if (alt && key > 0 && key < 128 && std::isalnum(key)) {
    const int title = menu_.TitleForLetter(key);
    if (title >= 0) {
      OpenMenu(title, true);
      return true;
    }
    // No menu of that letter: the control whose caption underlines it.
    return form_.AccessKey(key);
  }
  int code = 0;
  if (key == FL_Enter || key == FL_KP_Enter) code = 13;
  else if (key == ' ') code = 32;
  else if (key == FL_Escape) code = 27;  // taken here, so FLTK does not close the window
  if (code == 0) return false;
  form_.ClientKey(code);
  return true;
}

bool FormWindow::HandleBarKey(int key) {
  const int selected = menu_.Selected();
  const int count = menu_.TitleCount();
  if (key == FL_Escape || key == FL_F + 10) {
    menu_.Select(-1);
  } else if (key == FL_Left) {
    menu_.Select((selected + count - 1) % count);
  } else if (key == FL_Right) {
    menu_.Select((selected + 1) % count);
  } else if (key == FL_Enter || key == FL_KP_Enter || key == FL_Down || key == FL_Up) {
    OpenMenu(selected, true);
  } else if (key > 0 && key < 128 && std::isalnum(key)) {
    const int title = menu_.TitleForLetter(key);
    if (title >= 0) OpenMenu(title, true);
  }
  return true;  // the selected bar has the keyboard
}

int FormWindow::handle(int event) {
  switch (event) {
    case FL_PUSH: {
      menu_.Select(-1);
      if (Fl::event_button() != FL_LEFT_MOUSE) return 1;
      const int x = Fl::event_x();
      const int y = Fl::event_y();
      if (y < ClientTop()) {
        OpenMenu(menu_.TitleAt(x, y), false);
        return 1;
      }
      form_.ClientMouseDown(x, y - ClientTop());
      return 1;
    }
    case FL_DRAG:
      return 1;
    case FL_RELEASE:
      if (Fl::event_button() == FL_LEFT_MOUSE)
        form_.ClientMouseUp(Fl::event_x(), Fl::event_y() - ClientTop());
      return 1;
    case FL_UNFOCUS:
      menu_.Select(-1);
      return 1;
    case FL_FOCUS:
      return 1;
    case FL_KEYDOWN:
    case FL_SHORTCUT:
      return HandleKey() ? 1 : 0;
    default:
      return Fl_Double_Window::handle(event);
  }
}

}  // namespace fltk_ui
