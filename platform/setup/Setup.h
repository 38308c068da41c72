#pragma once
// Every backend the platform runs on, named in one value. The real program
// builds its setup in startup/RealSetup.cpp; each test builds its own.
// Nothing has a default: a service that needs a backend the installed setup
// leaves empty (or that runs with no setup installed) fails with
// std::logic_error naming what is missing.
//
// Threads: a setup is installed and removed on the UI thread while no device
// is open and no play runs; while installed, its members may be read and
// called from any thread (trace and warn are serialised here).

#include <functional>
#include <memory>
#include <string>

class UiBackend;
class TMediaPlayerWatcher;
class TAccessibilityWatcher;
namespace events { class Clock; }
namespace drives { class Drive; }
namespace audio { class AudioOutput; }
namespace playback { class Transport; }
namespace lookup { class TitleLookup; }

namespace platform {

using DriveSource = std::function<std::shared_ptr<drives::Drive>()>;
using OutputSource = std::function<std::unique_ptr<audio::AudioOutput>()>;
using TransportSource = std::function<std::unique_ptr<playback::Transport>(
    std::shared_ptr<drives::Drive>, std::unique_ptr<audio::AudioOutput>)>;
using LineSink = std::function<void(const std::string&)>;

struct Setup {
  // Shows the forms and waits for input: FLTK under X11, or headless. Not
  // owned. Forms work without one (nothing is shown).
  UiBackend* ui = nullptr;
  // Time for the UI loop, its timers and the plays: the steady clock, or a
  // virtual one that tests move. Not owned.
  events::Clock* clock = nullptr;
  // The drive an open of the CD-audio device gets; throws drives::DriveError.
  DriveSource drive;
  // Where an opened device's sound goes; throws audio::AudioError.
  OutputSource audio;
  // How an opened device plays its drive into its output.
  TransportSource transport;
  // One line for every device command and its result.
  LineSink trace;
  // What the user should know that no message box shows.
  LineSink warn;
  // Follows the media bars from outside the program (the desktop's media
  // controls), or null for nobody. Shared with the setup, so it lives at
  // least as long as the setup is installed.
  std::shared_ptr<TMediaPlayerWatcher> media_watcher;
  // Looks a disc's titles up by its identifier when the device reads it, or
  // null: lookups are off, and nothing is asked of any server.
  std::shared_ptr<lookup::TitleLookup> title_lookup;
  // Shows the windows to assistive technologies (a screen reader), or null
  // for nobody. Shared with the setup, like the media watcher.
  std::shared_ptr<TAccessibilityWatcher> accessibility;
};

// Installs a setup for its own lifetime and puts back the one it replaced.
class SetupScope {
 public:
  explicit SetupScope(Setup setup);
  ~SetupScope();
  SetupScope(const SetupScope&) = delete;
  SetupScope& operator=(const SetupScope&) = delete;

  const Setup& Get() const { return setup_; }

 private:
  Setup setup_;
  const Setup* previous_;
};

// The installed setup; throws std::logic_error when there is none.
const Setup& CurrentSetup();
// The installed setup's window system, or null (no setup, or none named).
UiBackend* CurrentUi();
// The installed setup's media bar watcher, or null (no setup, or none named).
TMediaPlayerWatcher* CurrentMediaWatcher();
// The installed setup's accessibility bridge, or null (no setup, or none named).
TAccessibilityWatcher* CurrentAccessibility();

// Each throws std::logic_error naming the member the installed setup lacks.
events::Clock& SetupClock();
std::shared_ptr<drives::Drive> OpenSetupDrive();
[[noreturn]] void SetupLacks(const char* member);

// The one warning channel. Thread-safe and never throws. With no setup
// installed (before one is built, or after it is gone), or one that names no
// warning sink, the line goes to standard error rather than being lost.
void Warn(const std::string& line);
// The trace of device commands. Thread-safe.
void Trace(const std::string& line);

}  // namespace platform
