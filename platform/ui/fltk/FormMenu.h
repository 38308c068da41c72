#pragma once
// A form's main menu: the classic bar drawn across the top of the window
// (titles with underlined access letters, the open one sunken) and its
// drop-downs.

#include "forms/Graphics.h"
#include "forms/Menus.h"
#include "ui/fltk/UiScale.h"

class Fl_Window;

namespace fltk_ui {

// Height of the bar above the client area: a 13-pixel text line plus its
// padding, as on the classic desktop (at 96 pixels per inch).
constexpr int kMenuBarHeight = 19;

class FormMenu {
 public:
  FormMenu(Fl_Window& window, const TMainMenu* menu, UiScale scale)
      : window_(window), menu_(menu), scale_(scale) {}

  int Height() const { return TitleCount() > 0 ? scale_(kMenuBarHeight) : 0; }
  void Draw(int width);
  // The title under a point of the window, -1 when none.
  int TitleAt(int x, int y) const;
  // The title whose access letter is `letter` (any case), -1 when none.
  int TitleForLetter(int letter) const;
  // Opens a title's drop-down and runs it (and those the user moves on to)
  // until the user picks an item or leaves; the picked item, or null. Left
  // with Esc, the bar keeps its title selected.
  TMenuItem* Open(int title, bool by_keyboard);
  // The title selected on the bar from the keyboard (F10, or Esc in a
  // drop-down) with no drop-down open; -1 when the bar is not selected.
  // While one is, the bar has the keyboard.
  int Selected() const { return selected_; }
  void Select(int title);
  // Where each title sits on the bar.
  TRect TitleRect(int title) const;
  int TitleCount() const { return menu_ ? static_cast<int>(menu_->Items.size()) : 0; }

 private:
  Fl_Window& window_;
  const TMainMenu* menu_;
  UiScale scale_;
  int open_ = -1;
  int selected_ = -1;
};

}  // namespace fltk_ui
