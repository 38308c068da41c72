#pragma once
// One test's desktop: a private X server, a temporary folder with the two
// registry hives and a disc image, and the player started in it. Windows are
// found by title and driven with xdotool; screenshots are taken with
// ImageMagick and compared with the references kept in the repository.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Process.h"
#include "TempFolder.h"
#include "XServer.h"

namespace e2e {

// Asks `condition` again and again until it holds or `timeout` has passed;
// answers whether it held. The steps of these tests wait with it for what
// they are about, not for a fixed time: a loaded machine only makes them
// slower.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The last lines of one turn of the main window's timer in the device trace:
// the time into the disc, read in MSF. A screen shot after them shows what
// that tick put on the window (see CompareWithReference for the painting).
inline constexpr char kTickLine[] = "set time format msf";

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

class Desktop {
 public:
  Desktop();
  ~Desktop();

  const std::string& Folder() const { return folder_.Path(); }
  const std::string& Display() const { return server_.Display(); }
  std::string MachineHive() const { return folder_ / "machine.reg"; }
  std::string DiscImage() const { return folder_ / "disc/tones.cue"; }
  std::string TraceLog() const { return folder_ / "trace.log"; }
  // The device trace's lines so far (the player writes one per command).
  // A mark is how many there were: what came after it is what a step did.
  std::vector<std::string> TraceLines() const;
  std::size_t TraceMark() const { return TraceLines().size(); }
  // Waits until a line after `mark` starts with `words`, and answers the
  // mark just after it; nothing after the timeout (the test is told).
  std::optional<std::size_t> WaitForTrace(const std::string& words, std::size_t mark,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits for the timer's next turn after `mark` (see kTickLine).
  bool WaitForTick(std::size_t mark, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return WaitForTrace(kTickLine, mark, timeout).has_value();
  }

  // Starts the player on the tone disc with silent audio; `extra` adds to or
  // overrides its environment, `args` is its command line.
  void StartPlayer(const Environment& extra = {}, const std::vector<std::string>& args = {});
  Process& Player() { return *player_; }
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::string PlayerLog() const;

  // The id of the visible window with this exact title; fails the test after
  // the timeout.
  std::string WaitForWindow(const std::string& title,
                            std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool WindowGone(const std::string& id, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  Geometry WindowGeometry(const std::string& id);
  // Clicks at a point given in the window's own coordinates.
  void Click(const std::string& id, int x, int y);
  // Types keys (xdotool names: "Return", "alt+f", "space") into the window.
  void Keys(const std::string& id, const std::string& keys);
  // Opens a menu with Alt and its access letter, then picks an item by its
  // access letter once the menu is up.
  void ChooseMenu(const std::string& id, const std::string& menu_keys, const std::string& item_key);
  void MoveWindow(const std::string& id, int x, int y);
  // Does `action` (keys, a click) and waits until the screen shows a change
  // (a menu dropping down or closing, a highlight moving): the sign that the
  // player took it. False when nothing changed within the timeout.
  bool ChangesScreen(const std::function<void()>& action,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Saves the window's picture as <artifacts>/<name>.png and answers its
  // path.
  std::string Screenshot(const std::string& id, const std::string& name);
  // Compares a screenshot with the reference of the same name. Answers an
  // empty string when they match, else what differs (with a diff image
  // saved beside the screenshot). A window can be mapped, or told what to
  // show, before it has painted, so while the shot differs the same window
  // is shot again until it matches, within `timeout`.
  // QUORVANE_UPDATE_REFERENCES=1 makes the screenshot the new reference.
  std::string CompareWithReference(const std::string& name,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // How many pixels of two pictures differ beyond what font hinting and
  // antialiasing change; writes a diff picture when `diff` is given.
  long DifferingPixels(const std::string& a, const std::string& b, const std::string& diff = "");
  // The colour of one pixel of a screenshot, as "#RRGGBB".
  std::string PixelColour(const std::string& screenshot, int x, int y);

  std::string Xdotool(const std::vector<std::string>& args);
  // Runs an X client (xkill, xrdb, ...) against this desktop's server.
  CommandResult RunOnDisplay(const std::vector<std::string>& argv);
  // Sets X resources ("Xft.dpi: 192") as a desktop does; for players
  // started afterwards.
  void SetResources(const std::string& resources);
  // Destroys a window as another client can, behind its program's back.
  void DestroyWindow(const std::string& id);

 private:
  // Declared first, so it is removed last: after the player and the server.
  test_support::TempFolder folder_{"quorvane-e2e"};
  XServer server_;
  std::unique_ptr<Process> player_;
  std::map<std::string, std::string> shot_windows_;  // screenshot name -> the window it shows
};

}  // namespace e2e
