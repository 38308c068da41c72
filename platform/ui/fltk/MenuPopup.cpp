/*
 * Runs one drop-down as a modal loop. The constructor stacks the items and sizes the window to
 * them; Run shows it, takes the grab and steps the program's loop until handle() calls Finish or
 * the popup is otherwise ended. Mouse and arrow keys share selected_, which draw() highlights. The
 * popup does not open a neighbouring title itself: it returns that title's index in switch_to, and
 * the caller builds the next popup.
 */
#include "ui/fltk/MenuPopup.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cctype>

#include "events/EventLoop.h"
#include "forms/Termination.h"
#include "setup/Setup.h"
#include "ui/fltk/ClassicDraw.h"
#include "ui/fltk/X11Window.h"

namespace fltk_ui {
namespace {
constexpr int kEdge = 3;  // raised two-pixel frame and one pixel of face
constexpr int kItemHeight = 17;
constexpr int kSeparatorHeight = 8;
constexpr int kTextLeft = 17;   // from the item's left: room for a check mark
constexpr int kTextRight = 26;  // after the widest caption
constexpr int kMinWidth = 60;
}  // namespace

TFont MenuFont(TColor color, const UiScale& scale) {
  TFont font;
  font.Color = color;
  return scale.Font(font);
}

MenuPopup::MenuPopup(const std::vector<TMenuItem*>& items, int title, int title_count,
                     TitleAt title_at, UiScale scale)
    : Fl_Double_Window(10, 10), items_(items), title_(title), title_count_(title_count),
      title_at_(std::move(title_at)), scale_(scale) {
  end();
  // Override-redirect: the window manager neither frames nor places the popup, so it appears where
  // Run puts it.
  set_override();
  box(FL_NO_BOX);
  int text_width = 0;
  int y = scale_(kEdge);
  // tops_ gets an entry for separators too, so it shares its indices with items_. At scale one, an
  // item, a separator and an item start at 3, 20 and 28, and the window is 48 high.
  for (const TMenuItem* item : items_) {
    tops_.push_back(y);
    if (item->IsLine()) {
      y += scale_(kSeparatorHeight);
    } else {
      text_width =
          std::max(text_width, AccessTextWidth(item->Caption, MenuFont(clMenuText, scale_)));
      y += scale_(kItemHeight);
    }
  }
  // At scale one, a widest caption of 80 pixels gives 6 + 17 + 80 + 26 = 129.
  size(std::max(scale_(kMinWidth),
                2 * scale_(kEdge) + scale_(kTextLeft) + text_width + scale_(kTextRight)),
       y + scale_(kEdge));
}

TRect MenuPopup::ItemRect(int index) const {
  const int height = items_[index]->IsLine() ? scale_(kSeparatorHeight) : scale_(kItemHeight);
  return {scale_(kEdge), tops_[index], w() - scale_(kEdge), tops_[index] + height};
}

int MenuPopup::ItemAt(int x, int y) const {
  for (int index = 0; index < static_cast<int>(items_.size()); ++index)
    if (ItemRect(index).Contains(x, y)) return index;
  return -1;
}

bool MenuPopup::Selectable(int index) const {
  return index >= 0 && index < static_cast<int>(items_.size()) && !items_[index]->IsLine() &&
         items_[index]->Enabled;
}

void MenuPopup::Select(int index) {
  if (index == selected_) return;
  selected_ = index;
  redraw();
}

// Moves the highlight to the next selectable item, wrapping at the ends: with four items, down
// from 3 gives (3 + 1 + 4) % 4 = 0. Adding count keeps the remainder from going negative on the
// way up. With nothing highlighted, down starts at the first item and up at the last. The tries
// are limited, so a menu with nothing selectable leaves the highlight as it was.
void MenuPopup::Step(int direction) {
  const int count = static_cast<int>(items_.size());
  int index = selected_;
  for (int tries = 0; tries < count; ++tries) {
    index = index < 0 ? (direction > 0 ? 0 : count - 1) : (index + direction + count) % count;
    if (Selectable(index)) return Select(index);
  }
}

// Only records the outcome; Run's loop sees done_ and takes the window down. done_ is not reset,
// so a popup serves one Run.
void MenuPopup::Finish(TMenuItem* picked, int switch_to, bool by_keyboard, bool escaped) {
  result_ = {picked, switch_to, by_keyboard, escaped};
  done_ = true;
}

MenuPopup::Result MenuPopup::Run(int root_x, int root_y, bool select_first) {
  if (select_first) Step(1);
  position(root_x, root_y);
  show();
  x11::Sync();
  // With the grab, events reach this popup even while the pointer is over the bar, which lets
  // handle() notice other titles.
  Fl::grab(this);
  // The program's own loop: timers and posted messages go on meanwhile.
  auto& loop = platform::SetupLoop();
  // The application asked to end (the session ends) closes it too.
  while (!done_ && shown() && Fl::grab() == this && !ApplicationTerminated()) loop.Step();
  // Another window may have taken the grab, which also ends the loop; that grab must stay.
  if (Fl::grab() == this) Fl::grab(nullptr);
  hide();
  // If the loop ended without Finish, this still holds the defaults: nothing picked and no title
  // to switch to.
  return result_;
}

void MenuPopup::draw() {
  SetColor(clMenu);
  fl_rectf(0, 0, w(), h());
  Edge(0, 0, w(), h(), cl3DLight, cl3DDkShadow);
  Edge(1, 1, w() - 2, h() - 2, clBtnHighlight, clBtnShadow);
  for (int index = 0; index < static_cast<int>(items_.size()); ++index) {
    const TRect r = ItemRect(index);
    const TMenuItem* item = items_[index];
    if (item->IsLine()) {
      // Etched: a shadow line over a highlight line, across the item.
      const int y = r.Top + scale_(kSeparatorHeight) / 2 - 1;
      SetColor(clBtnShadow);
      fl_xyline(r.Left, y, r.Right - 1);
      SetColor(clBtnHighlight);
      fl_xyline(r.Left, y + 1, r.Right - 1);
      continue;
    }
    const int text_x = r.Left + scale_(kTextLeft);
    const int text_y = r.Top + scale_(2);
    if (index == selected_) {
      SetColor(clHighlight);
      fl_rectf(r.Left, r.Top, r.Width(), r.Height());
    }
    if (!item->Enabled) {
      if (index != selected_)
        DrawAccessText(text_x + 1, text_y + 1, item->Caption, MenuFont(clBtnHighlight, scale_));
      DrawAccessText(text_x, text_y, item->Caption, MenuFont(clGrayText, scale_));
    } else {
      DrawAccessText(text_x, text_y, item->Caption,
                     MenuFont(index == selected_ ? clHighlightText : clMenuText, scale_));
    }
  }
}

int MenuPopup::handle(int event) {
  // Worked out from the screen position, because the pointer may be outside the popup and
  // title_at_ expects screen points.
  const int root_x = Fl::event_x_root();
  const int root_y = Fl::event_y_root();
  const int x = root_x - this->x();
  const int y = root_y - this->y();
  const bool inside = x >= 0 && y >= 0 && x < w() && y < h();
  switch (event) {
    case FL_MOVE:
    case FL_DRAG: {
      if (inside) {
        const int item = ItemAt(x, y);
        Select(Selectable(item) ? item : -1);
        return 1;
      }
      // Onto another title of the bar: its drop-down takes over.
      const int title = title_at_(root_x, root_y);
      if (title >= 0 && title != title_) Finish(nullptr, title, false);
      else if (title < 0) Select(-1);
      return 1;
    }
    case FL_PUSH: {
      if (inside) {
        const int item = ItemAt(x, y);
        Select(Selectable(item) ? item : -1);
        return 1;
      }
      // Outside: the open title closes the menu, another title opens its own,
      // anywhere else closes the menu and the click goes no further.
      const int title = title_at_(root_x, root_y);
      Finish(nullptr, title == title_ ? -1 : title, false);
      return 1;
    }
    case FL_RELEASE: {
      // Letting go outside or on an item that cannot be chosen keeps the menu open, so a plain
      // click on a title leaves its drop-down up.
      const int item = inside ? ItemAt(x, y) : -1;
      if (Selectable(item)) Finish(items_[item], -1, false);
      return 1;
    }
    case FL_KEYDOWN:
    case FL_SHORTCUT: {
      // Left and Right wrap around the bar: Left from title 0 of 3 gives (0 + 3 - 1) % 3 = 2.
      // Enter with nothing highlighted closes the menu without a pick.
      const int key = Fl::event_key();
      if (key == FL_Escape) Finish(nullptr, -1, true, true);
      else if (key == FL_F + 10) Finish(nullptr, -1, true);  // leaves the menu altogether
      else if (key == FL_Up) Step(-1);
      else if (key == FL_Down) Step(1);
      else if (key == FL_Left && title_count_ > 1)
        Finish(nullptr, (title_ + title_count_ - 1) % title_count_, true);
      else if (key == FL_Right && title_count_ > 1)
        Finish(nullptr, (title_ + 1) % title_count_, true);
      else if (key == FL_Enter || key == FL_KP_Enter)
        Finish(Selectable(selected_) ? items_[selected_] : nullptr, -1, true);
      else if (key > 0 && key < 128 && std::isalnum(key)) {
        // The first enabled item with the letter is picked at once, wherever the highlight is;
        // without a match the menu stays open.
        for (TMenuItem* item : items_) {
          const AccessText text = SplitAccessLetter(item->Caption);
          if (text.underline < 0 || item->IsLine() || !item->Enabled) continue;
          const auto letter = static_cast<unsigned char>(text.text[text.underline]);
          if (std::tolower(letter) == std::tolower(key)) {
            Finish(item, -1, true);
            break;
          }
        }
      }
      return 1;
    }
    default:
      return Fl_Double_Window::handle(event);
  }
}

}  // namespace fltk_ui
