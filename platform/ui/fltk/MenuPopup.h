#pragma once
// One drop-down of the menu bar, drawn and run the classic way: a raised
// frame, items 17 pixels high with their access letters underlined, etched
// separators, the highlighted item in navy. While it is up it holds the
// mouse and keyboard and runs the program's own loop, so timers keep
// ticking; moving onto another title of the bar switches to its drop-down.

#include <FL/Fl_Double_Window.H>

#include <functional>
#include <vector>

#include "forms/Menus.h"
#include "forms/Graphics.h"
#include "ui/fltk/UiScale.h"

namespace fltk_ui {

// The font of menu captions, in the bar and in a popup, in `color`.
TFont MenuFont(TColor color, const UiScale& scale);

class MenuPopup final : public Fl_Double_Window {
 public:
  struct Result {
    TMenuItem* picked = nullptr;  // the item chosen, if any
    int switch_to = -1;           // else another title to open, if any
    bool by_keyboard = false;     // the user left it with a key
    bool escaped = false;         // with Esc: back to the bar, one level up
  };
  // Which title of the bar is under a screen point (-1 for none), and how
  // many titles there are (for the Left and Right keys).
  using TitleAt = std::function<int(int root_x, int root_y)>;

  MenuPopup(const std::vector<TMenuItem*>& items, int title, int title_count, TitleAt title_at,
            UiScale scale = {});

  // Shows the drop-down with its top-left at a screen point and runs it;
  // opened from the keyboard, its first item starts highlighted.
  Result Run(int root_x, int root_y, bool select_first);

  // Item geometry inside the drop-down.
  TRect ItemRect(int index) const;

  void draw() override;
  int handle(int event) override;

 private:
  int ItemAt(int x, int y) const;
  bool Selectable(int index) const;
  void Select(int index);
  void Step(int direction);
  void Finish(TMenuItem* picked, int switch_to, bool by_keyboard, bool escaped = false);

  std::vector<TMenuItem*> items_;
  std::vector<int> tops_;  // each item's top
  int title_;
  int title_count_;
  TitleAt title_at_;
  UiScale scale_;
  int selected_ = -1;
  bool done_ = false;
  Result result_;
};

}  // namespace fltk_ui
