/*
 * Lays out, shows and paints a small modal box. The constructor does all the measuring: it wraps
 * the text, scales the icon and derives the fixed window size, leaving the results in lines_,
 * icon_ and text_ for draw() to use. Present() comes next, since its X11 calls need a window that
 * has been shown. The button, the close box and the keys all end in Dismiss(), which only sets the
 * flag that Done() reports; nothing here hides the window.
 */
#include "ui/fltk/MessageBoxWindow.h"

#include <FL/Fl.H>

#include <algorithm>

#include "ui/fltk/FltkCanvas.h"
#include "ui/fltk/FontMap.h"
#include "ui/fltk/MessageIcons.h"
#include "ui/fltk/X11Window.h"

namespace fltk_ui {
namespace {
// These sizes go through scale_ before use: at 144 pixels per inch a margin of 12 becomes 18.
constexpr int kMargin = 12;
constexpr int kIconTextGap = 16;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 14;  // between the text (or icon) and the button
constexpr int kMinTextWidth = 80;
// Lines wider than five eighths of the screen are broken at spaces.
constexpr int kTextShareOfScreen = 5;

// Starts with one empty line, so empty text still yields a line, and a trailing line feed adds an
// empty one. Carriage returns are dropped, so "a\r\nb" gives "a" and "b".
std::vector<String> SplitLines(const String& text) {
  std::vector<String> lines(1);
  for (char c : text) {
    if (c == '\n') lines.emplace_back();
    else if (c != '\r') lines.back() += c;
  }
  return lines;
}

// Breaks a line that is wider than `limit` at spaces (a word wider than the
// limit stands on a line of its own).
std::vector<String> Wrap(const String& line, const TFont& font, int limit) {
  std::vector<String> out;
  String current;
  std::size_t start = 0;
  // The <= lets an empty line run one pass and come out as one empty string, which keeps blank
  // lines in the text. It also keeps a trailing space; the last word sets start to size + 1, which
  // ends the loop.
  while (start <= line.size()) {
    std::size_t end = line.find(' ', start);
    if (end == String::npos) end = line.size();
    const String word = line.substr(start, end - start);
    const String candidate = current.empty() ? word : current + " " + word;
    // Without the empty() test, a first word wider than the limit would push an empty line ahead
    // of itself.
    if (!current.empty() && MeasureText(font, ToUtf8(candidate)).cx > limit) {
      out.push_back(current);
      current = word;
    } else {
      current = candidate;
    }
    start = end + 1;
  }
  out.push_back(current);
  return out;
}

std::vector<String> LayOutText(const String& text, const TFont& font, int limit) {
  std::vector<String> lines;
  for (const String& line : SplitLines(text))
    for (String& part : Wrap(line, font, limit)) lines.push_back(std::move(part));
  return lines;
}

// Measuring and drawing both take their font from here, so the wrapped widths match what is
// painted.
TFont BoxFont(const UiScale& scale) {
  TFont font;
  font.Color = clWindowText;
  return scale.Font(font);
}
}  // namespace

// lines_ and icon_ are declared before scale_ and so initialised before it; their initialisers
// must read the parameter `scale`, not the member. On a screen 1920 wide the text limit is 1200.
MessageBoxWindow::MessageBoxWindow(const MessageBoxRequest& request, ImageCache& images,
                                   UiScale scale)
    : Fl_Double_Window(100, 100),
      lines_(LayOutText(request.text, BoxFont(scale), Fl::w() * kTextShareOfScreen / 8)),
      icon_(ScaleBitmap(MessageIcon(request.flags), scale.pixels_per_inch, 96)), images_(images),
      scale_(scale), title_(ToUtf8(request.caption)) {
  const TFont font = BoxFont(scale_);
  const int margin = scale_(kMargin);
  const int button_width = scale_(kButtonWidth);
  const int button_height = scale_(kButtonHeight);
  int text_width = 0;
  int line_height = 0;
  for (const String& line : lines_) {
    const TSize size = MeasureText(font, ToUtf8(line));
    text_width = std::max(text_width, size.cx);
    line_height = std::max(line_height, size.cy);
  }
  const int text_height = line_height * static_cast<int>(lines_.size());
  const int icon_size = icon_.Empty() ? 0 : icon_.Height;
  const int text_left = icon_.Empty() ? margin : margin + icon_.Width + scale_(kIconTextGap);
  // A short text sits level with the middle of the icon.
  const int text_top = margin + std::max(0, (icon_size - text_height) / 2);
  // With a 32-pixel icon at 96 per inch, text starts at x 60 and ends at 140 or beyond, giving a
  // width of at least 156. One 16-pixel line gets top 20; the icon's bottom, 44, then puts the
  // button at y 58 and the height at 93.
  text_ = {text_left, text_top, text_left + std::max(text_width, scale_(kMinTextWidth)),
           text_top + text_height};
  const int content_bottom = std::max(text_.Bottom, margin + icon_size);
  const int width = std::max(text_.Right + margin + scale_(4), button_width + 2 * margin);
  const int height = content_bottom + scale_(kButtonGap) + button_height + margin;

  size(width, height);
  // Equal minimum and maximum keep the user from resizing a layout that is computed only once.
  size_range(width, height, width, height);
  copy_label(title_.c_str());
  box(FL_NO_BOX);
  ok_ = new ClassicButton((width - button_width) / 2, content_bottom + scale_(kButtonGap),
                          button_width, button_height, "OK", images_, font);
  ok_->callback([](Fl_Widget* button, void*) {
    static_cast<MessageBoxWindow*>(button->window())->Dismiss();
  });
  // Closes the group the base constructor opened; widgets created later would otherwise become
  // children of this box.
  end();
  // The title-bar close button answers like OK: there is nothing else.
  callback([](Fl_Widget* window, void*) { static_cast<MessageBoxWindow*>(window)->Dismiss(); });
  set_modal();
}

void MessageBoxWindow::Present(Fl_Window* owner) {
  int x = 0, y = 0;
  if (owner && owner->shown()) {
    x = owner->x() + (owner->w() - w()) / 2;
    y = owner->y() + (owner->h() - h()) / 2;
  } else {
    x = (Fl::w() - w()) / 2;
    y = (Fl::h() - h()) / 2;
  }
  position(x, y);
  show();
  x11::SetFrameButtons(*this, true, false, owner);
  // Repeats the position after show(), because FLTK may have pulled the new window back onto the
  // screen.
  x11::MoveClient(*this, x, y);
  x11::Activate(*this);
}

void MessageBoxWindow::draw() {
  FltkCanvas canvas(0, 0, w(), h(), images_);
  canvas.FillRect({0, 0, w(), h()}, clBtnFace);
  if (!icon_.Empty()) canvas.Draw(scale_(kMargin), scale_(kMargin), icon_);
  const TFont font = BoxFont(scale_);
  int y = text_.Top;
  for (const String& line : lines_) {
    const TSize size = canvas.TextExtent(line, font);
    canvas.TextOut(text_.Left, y, line, font);
    // Advances by this line's own height, whereas the constructor reserved the tallest line's
    // height for each.
    y += size.cy;
  }
  draw_children();
}

int MessageBoxWindow::handle(int event) {
  // Keys are settled here before the base class sees them; others are returned as unhandled.
  // FL_SHORTCUT is included because FLTK sends it when no widget took the key press.
  if (event == FL_KEYDOWN || event == FL_SHORTCUT) {
    const int key = Fl::event_key();
    if (key == FL_Enter || key == FL_KP_Enter || key == ' ' || key == FL_Escape) {
      Dismiss();
      return 1;
    }
    return 0;
  }
  // Accepting focus lets the window itself receive the keys.
  if (event == FL_FOCUS || event == FL_UNFOCUS) return 1;
  return Fl_Double_Window::handle(event);
}

}  // namespace fltk_ui
