#pragma once
// A form's main menu: the classic bar drawn across the top of the window
// (titles with underlined access letters, the open one sunken) and its
// drop-downs, which FLTK runs as pop-up menus styled like the bar.

#include <vector>

#include "forms/Menus.h"
#include "forms/Graphics.h"

class Fl_Menu_Button;
class Fl_Window;

namespace fltk_ui {

// Height of the bar above the client area: a 13-pixel text line plus its
// padding, as on the classic desktop.
constexpr int kMenuBarHeight = 19;

class FormMenu {
 public:
  // `window` is the form's window; the menu adds a hidden style template to it.
  FormMenu(Fl_Window& window, const TMainMenu* menu);
  ~FormMenu();
  FormMenu(const FormMenu&) = delete;
  FormMenu& operator=(const FormMenu&) = delete;

  int Height() const { return menu_ && !menu_->Items.empty() ? kMenuBarHeight : 0; }
  void Draw(int width);
  // The title under a point of the bar, -1 when none.
  int TitleAt(int x, int y) const;
  // The title whose access letter is `letter` (any case), -1 when none.
  int TitleForLetter(int letter) const;
  // Opens a title's drop-down and runs it until the user picks or leaves;
  // the picked item, or null. Timers keep running meanwhile.
  TMenuItem* Open(int title);
  // Where each title sits on the bar (for tests and hit testing).
  TRect TitleRect(int title) const;
  int TitleCount() const { return menu_ ? static_cast<int>(menu_->Items.size()) : 0; }

 private:
  Fl_Window& window_;
  const TMainMenu* menu_;
  Fl_Menu_Button* style_ = nullptr;  // owned by the window
  int open_ = -1;
};

}  // namespace fltk_ui
