#include "startup/RealSetup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "accessibility/AtspiBridge.h"
#include "audio/AudioOutput.h"
#include "drives/ConfiguredDrive.h"
#include "events/Clock.h"
#include "events/EventLoop.h"
#include "forms/UiBackend.h"
#include "lookup/TitleLookup.h"
#include "mci/DeviceTable.h"
#include "mpris/MprisServer.h"
#include "notifications/DesktopNotifier.h"
#include "playback/AudioTransport.h"
#include "registry/HiveStore.h"
#include "startup/HiveSetting.h"
#include "startup/LookupSetting.h"
#include "startup/PlaySetting.h"
#include "startup/SheetSetting.h"
#include "startup/SoundSetting.h"

namespace startup {
namespace {

// An environment variable's value, "" when it is unset.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Opens the trace file for appending. A symlink is refused (another user may
// have planted it where the trace goes), and so is anything but a plain file:
// a FIFO would block the open or the writes.
std::FILE* OpenForAppending(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || ::fcntl(fd, F_SETFL, O_APPEND) != 0) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "a");
  if (!file) ::close(fd);
  return file;
}

// The trace file named by QUORVANE_MCI_TRACE, appended to and flushed line by
// line so that a test reading it sees every command already made; no file
// when it is unset or cannot be written (the user is told).
platform::LineSink TraceFile() {
  const std::string path = Environment("QUORVANE_MCI_TRACE");
  if (path.empty()) return [](const std::string&) {};
  std::shared_ptr<std::FILE> file(OpenForAppending(path.c_str()), [](std::FILE* f) {
    if (f) std::fclose(f);
  });
  if (!file) {
    platform::Warn(std::string("cannot write the device trace to ") + path);
    return [](const std::string&) {};
  }
  return [file](const std::string& line) {
    std::fprintf(file.get(), "%s\n", line.c_str());
    std::fflush(file.get());
  };
}

// The user reads warnings on standard error, under the program's name.
void ToStandardError(const std::string& line) { std::fprintf(stderr, "quorvane: %s\n", line.c_str()); }

// A lookup whose every answer, once the device has taken it, also tells the
// desktop's controls to read the bar again.
class LookupTellingControls : public lookup::TitleLookup {
 public:
  LookupTellingControls(std::shared_ptr<lookup::TitleLookup> inner, std::weak_ptr<mpris::MprisServer> controls)
      : inner_(std::move(inner)), controls_(std::move(controls)) {}
  std::shared_ptr<void> Find(const drives::TableOfContents& toc, Found found) override {
    return inner_->Find(toc, [found = std::move(found), controls = controls_](const lookup::DiscTitles& titles) {
      found(titles);
      if (auto server = controls.lock()) server->BarDataChanged();
    });
  }

 private:
  std::shared_ptr<lookup::TitleLookup> inner_;
  std::weak_ptr<mpris::MprisServer> controls_;
};

std::shared_ptr<lookup::TitleLookup> TellingControls(std::shared_ptr<lookup::TitleLookup> lookup,
                                                     const std::shared_ptr<mpris::MprisServer>& controls) {
  return std::make_shared<LookupTellingControls>(std::move(lookup), controls);
}

}  // namespace

platform::Setup RealSetup(UiBackend& ui, const std::string& drive_name) {
  // Never destroyed: a play's reader can still be inside a slow drive read
  // when the program ends, and it waits on this clock; a clock destroyed at
  // exit would first wait for that read.
  static events::SteadyClock& clock = *new events::SteadyClock;
  platform::Setup setup;
  setup.ui = &ui;
  setup.loop = MakeUiLoop(clock, &ui);
  events::EventLoop& loop = *setup.loop;
  // The registry's hives, where the environment names them.
  setup.hives = std::make_shared<registry::HiveStore>(HiveLocationsFrom(std::getenv));
  mci::DeviceBackends devices;
  devices.drive = [drive_name, options = ConfiguredImageOptions(*setup.hives)] {
    return drives::DriveNamed(drive_name, options);
  };
  // No sound server: the disc plays in silence, and the user is told.
  devices.audio = SoundOutputs(Environment("QUORVANE_AUDIO"));
  setup.trace = TraceFile();
  setup.warn = ToStandardError;
  // Failures are also told as the desktop's notifications, when a server
  // is there to show them.
  setup.failures = notifications::DesktopNotifier::SinkFor(std::make_shared<notifications::DesktopNotifier>());
  // The desktop's media controls follow the bar, when there is a session bus.
  auto media_controls = std::make_shared<mpris::MprisServer>(loop);
  // Stopped plays finish on one thread of their own, which goes with the setup.
  devices.transport = playback::AudioTransports(setup.loop, ConfiguredPlaySettings(*setup.hives));
  // Off unless the user turned lookups on: then no request, no socket.
  devices.title_lookup = ConfiguredTitleLookup(*setup.hives, loop);
  if (media_controls->Connected()) {
    // The controls learn of the bar's changes from the bar itself; titles
    // found online arrive with no command or new track, so they say so.
    if (devices.title_lookup) devices.title_lookup = TellingControls(devices.title_lookup, media_controls);
    setup.media_watcher = std::move(media_controls);
  }
  setup.devices = std::make_shared<mci::DeviceTable>(std::move(devices), loop);
  // Screen readers see the windows, when the desktop has an accessibility bus.
  setup.accessibility = std::make_shared<accessibility::AtspiBridge>(Environment("AT_SPI_BUS_ADDRESS"), loop);
  // Layouts and pictures to try without a rebuild.
  setup.resources = Environment("QUORVANE_RESOURCES");
  return setup;
}

platform::Setup EarlySetup() {
  platform::Setup setup;
  setup.warn = ToStandardError;
  return setup;
}

}  // namespace startup
