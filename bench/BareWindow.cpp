// The least a window of the player's size costs to map here: FLTK's own
// window, nothing in it. bench/startup.sh prints its start-up beside ours.

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

int main(int argc, char** argv) {
  Fl_Window window(297, 311, "Bare FLTK window");
  window.end();
  window.show(argc > 0 ? 1 : 0, argv);
  return Fl::run();
}
