#pragma once
// Every backend the platform runs on, named in one value. The real program
// builds its setup in startup/RealSetup.cpp; each test builds its own.
// Nothing has a default: a service that needs a backend the installed setup
// leaves empty (or that runs with no setup installed) fails with
// std::logic_error naming what is missing.
//
// Threads: a setup is installed and removed on the UI thread (its removal
// closes its devices first); while installed, its members may be read and
// called from any thread (trace and warn are serialised here).

#include <functional>
#include <memory>
#include <string>

class UiBackend;
class TMediaPlayerWatcher;
class TAccessibilityWatcher;
namespace events { class EventLoop; }
namespace drives { class Drive; }
namespace audio { class AudioOutput; }
namespace playback { class Transport; }
namespace mci { class DeviceTable; }
namespace registry { class HiveStore; }

namespace platform {

using DriveSource = std::function<std::shared_ptr<drives::Drive>()>;
using OutputSource = std::function<std::unique_ptr<audio::AudioOutput>()>;
using TransportSource = std::function<std::unique_ptr<playback::Transport>(
    std::shared_ptr<drives::Drive>, std::unique_ptr<audio::AudioOutput>)>;
using LineSink = std::function<void(const std::string&)>;

// Why something the user asked for failed, for a notice outside the window
// (the window's boxes say only that it failed).
enum class FailureCause {
  DriveNoPermission,  // this user may not open the drive's node
  NoDrive,            // there is no such drive
  NotADrive,          // the name is a folder, a plain file or another device
  DriveBusy,          // another program holds the drive
  DriveFailed,        // the drive refused for another reason
  NoDiscImage,        // the cue sheet named does not exist
  BadDiscImage,       // the cue sheet, or a file it names, cannot be read
  PlayStopped,        // the disc could not be read on (a cut-short image)
  NoSoundServer,      // no sound server answers: the disc plays in silence
  SoundServerLost,    // the sound server went away during a play
  SettingsNotStored,  // the window's position could not be written
};
struct Failure {
  FailureCause cause;
  std::string reason;  // the warning line, as standard error has it
  bool operator==(const Failure&) const = default;
};
using FailureSink = std::function<void(const Failure&)>;

struct Setup {
  // Shows the forms and waits for input: FLTK under X11, or headless. Not
  // owned. Forms work without one (nothing is shown).
  UiBackend* ui = nullptr;
  // The UI thread's loop: its timers and posted messages, on the steady
  // clock or a virtual one that tests move, waiting on the window system.
  // The setup's own, shared with the services it was handed to; it goes
  // after the services the setup holds.
  std::shared_ptr<events::EventLoop> loop;
  // One line for every device command and its result.
  LineSink trace;
  // What the user should know that no message box shows.
  LineSink warn;
  // Failures with their cause, told beside their warning line (the
  // desktop's notifications), or empty for none.
  FailureSink failures;
  // Follows the media bars from outside the program (the desktop's media
  // controls), or null for nobody. Each bar is handed it when built, and
  // tells it while the setup (or another owner) keeps it.
  std::shared_ptr<TMediaPlayerWatcher> media_watcher;
  // The registry's hive files, and the parses of them kept while the setup
  // lives. Shared with the accessors open at the time.
  std::shared_ptr<registry::HiveStore> hives;
  // Shows the windows to assistive technologies (a screen reader), or null
  // for nobody. Shared with the setup, like the media watcher.
  std::shared_ptr<TAccessibilityWatcher> accessibility;
  // A folder whose files replace the built-in layouts and pictures of the
  // same name, or "" for none.
  std::string resources;
  // The CD-audio devices mciSendCommandA opens, built from the drive, the
  // audio output, the transport and the title lookup they are made of
  // (mci::DeviceTable), with the windows their notifications go to. The
  // table is the setup's own: it closes what is open when the setup goes.
  std::shared_ptr<mci::DeviceTable> devices;
};

// Installs a setup for its own lifetime and puts back the one it replaced.
// Its devices close first, while the rest of it is still installed.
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
// The installed setup, or null when there is none.
const Setup* InstalledSetup();
// The installed setup's window system, or null (no setup, or none named).
UiBackend* CurrentUi();
// The installed setup's accessibility bridge, or null (no setup, or none named).
TAccessibilityWatcher* CurrentAccessibility();

// Each throws std::logic_error naming the member the installed setup lacks.
events::EventLoop& SetupLoop();
[[noreturn]] void SetupLacks(const char* member);

// The one warning channel: the installed setup's warning sink. Thread-safe.
// Like every service, it throws std::logic_error when there is no setup or
// the setup names no sink, rather than choosing one: the real program's
// setup, and the one it runs under while that is built, write to standard
// error (startup/).
void Warn(const std::string& line);
// A failure the user should hear of: its reason goes to the warning channel
// as Warn does, and the failure to the installed setup's failure sink, if
// any (a sink that fails is let go). Thread-safe.
void ReportFailure(FailureCause cause, const std::string& reason);
// The trace of device commands. Thread-safe.
void Trace(const std::string& line);

}  // namespace platform
