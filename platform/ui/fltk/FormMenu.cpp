/*
 * Lays out, paints and runs a form's menu bar. TitleRect derives each title's place from its
 * caption's width, and drawing and hit testing both use it, so they agree. Open hands a title's
 * items to a MenuPopup and repeats while the popup names another title to switch to. open_ marks
 * the title whose drop-down is up, selected_ the one chosen on the bar without a drop-down; Open
 * clears selected_ before it sets open_.
 */
#include "ui/fltk/FormMenu.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <cctype>

#include "ui/fltk/ClassicDraw.h"
#include "ui/fltk/MenuPopup.h"

namespace fltk_ui {
namespace {
constexpr int kTitlePadding = 6;  // each side of a title's text
constexpr int kTitleTop = 3;      // text cell's top inside the bar
}  // namespace

TRect FormMenu::TitleRect(int title) const {
  // Titles sit side by side, so the widths before a title add up to its left edge. At scale one,
  // captions 20 and 30 pixels wide span 0 to 32 and 32 to 74.
  int x = 0;
  for (int i = 0; i < TitleCount(); ++i) {
    const int width = AccessTextWidth(menu_->Items[i]->Caption, MenuFont(clMenuText, scale_)) +
                      2 * scale_(kTitlePadding);
    if (i == title) return {x, 1, x + width, Height() - 1};
    x += width;
  }
  return {};
}

void FormMenu::Draw(int width) {
  if (Height() == 0) return;
  SetColor(clMenu);
  fl_rectf(0, 0, width, Height());
  for (int i = 0; i < TitleCount(); ++i) {
    const TRect r = TitleRect(i);
    int shift = 0;
    if (i == open_) {
      // The open title sits pressed into the bar.
      Edge(r.Left, r.Top, r.Width(), r.Height(), clBtnShadow, clBtnHighlight);
      shift = 1;
    } else if (i == selected_) {
      // Selected from the keyboard: raised out of the bar.
      Edge(r.Left, r.Top, r.Width(), r.Height(), clBtnHighlight, clBtnShadow);
    }
    const TMenuItem* item = menu_->Items[i];
    const int x = r.Left + scale_(kTitlePadding) + shift;
    const int y = scale_(kTitleTop) + shift;
    if (!item->Enabled)
      DrawAccessText(x + 1, y + 1, item->Caption, MenuFont(clBtnHighlight, scale_));
    DrawAccessText(x, y, item->Caption,
                   MenuFont(item->Enabled ? clMenuText : clGrayText, scale_));
  }
}

int FormMenu::TitleAt(int x, int y) const {
  for (int i = 0; i < TitleCount(); ++i)
    if (TitleRect(i).Contains(x, y)) return i;
  return -1;
}

int FormMenu::TitleForLetter(int letter) const {
  for (int i = 0; i < TitleCount(); ++i) {
    const AccessText text = SplitAccessLetter(menu_->Items[i]->Caption);
    if (text.underline < 0) continue;
    // tolower is undefined for negative values, which a plain char can hold for an accented
    // letter.
    const auto c = static_cast<unsigned char>(text.text[text.underline]);
    if (std::tolower(c) == std::tolower(letter)) return i;
  }
  return -1;
}

void FormMenu::Select(int title) {
  const int selected = title >= 0 && title < TitleCount() ? title : -1;
  if (selected == selected_) return;
  selected_ = selected;
  window_.redraw();
}

TMenuItem* FormMenu::Open(int title, bool by_keyboard) {
  Select(-1);
  TMenuItem* picked = nullptr;
  while (title >= 0 && title < TitleCount() && !picked) {
    const TMenuItem* top = menu_->Items[title];
    // A disabled or empty title ends the run with nothing picked, also when the user moves on to
    // it from an open drop-down.
    if (!top->Enabled || top->Items.empty()) break;
    open_ = title;
    window_.redraw();
    Fl::flush();
    MenuPopup popup(
        top->Items, title, TitleCount(),
        [this](int root_x, int root_y) {
          return TitleAt(root_x - window_.x(), root_y - window_.y());
        },
        scale_);
    const TRect r = TitleRect(title);
    const MenuPopup::Result result =
        popup.Run(window_.x() + r.Left, window_.y() + Height(), by_keyboard);
    picked = result.picked;
    if (result.escaped) selected_ = title;
    title = result.switch_to;
    by_keyboard = result.by_keyboard;
  }
  open_ = -1;
  window_.redraw();
  return picked;
}

}  // namespace fltk_ui
