#pragma once
// The message box icons, drawn here as 32 x 32 pictures in the classic
// manner: a red disc with a white cross (error), a yellow triangle with an
// exclamation mark (warning), a white balloon with a blue letter
// (information, question).

#include "forms/Graphics.h"

namespace fltk_ui {

constexpr int kMessageIconSize = 32;

// The icon a box's flags ask for; an empty picture when they ask for none.
TBitmap MessageIcon(unsigned flags);

}  // namespace fltk_ui
