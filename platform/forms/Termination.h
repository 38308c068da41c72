#pragma once
// Whether the application has been asked to end, for window-system code that
// runs loops of its own (drop-down menus) and cannot include the forms
// headers next to X11's, whose macros take some of their names.

bool ApplicationTerminated();
