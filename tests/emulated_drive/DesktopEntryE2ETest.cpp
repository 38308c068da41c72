// The desktop entry as a desktop uses it: GLib's `gio launch` starts the
// installed entry with the audio-CD address of an emulated drive, as a
// desktop does when a CD is inserted, and the player opens that drive.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Desktop.h"
#include "MainWindowPoints.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DesktopEntryE2E, GioLaunchWithAnAudioCdAddressOpensThatDrive) {
  Desktop desktop;
  const std::string folder = desktop.Folder();
  const auto made = e2e::Run({MAKE_EMULATED_DISC, "audio", folder});
  ASSERT_EQ(made.code, 0) << made.output;
  // The entry installed where a desktop finds it, and `quorvane` on the PATH.
  fs::create_directories(folder + "/share/applications");
  fs::copy_file(DESKTOP_ENTRY, folder + "/share/applications/quorvane.desktop");
  fs::create_directories(folder + "/bin");
  fs::create_symlink(QUORVANE_BINARY, folder + "/bin/quorvane");
  // A drive node under /dev that only the emulated drive knows.
  const std::string node = "/dev/sr7";
  const std::string trace = folder + "/launched-trace.log";
  Process launcher({"gio", "launch", folder + "/share/applications/quorvane.desktop", "cdda://sr7"},
                   {{"PATH", folder + "/bin:" + std::string(std::getenv("PATH"))},
                    {"XDG_DATA_HOME", folder + "/share"},
                    {"DISPLAY", desktop.Display()},
                    {"LD_PRELOAD", EMULATED_DRIVE_LIBRARY},
                    {"QUORVANE_EMULATED_NODE", node},
                    {"QUORVANE_EMULATED_STATE", folder + "/drive"},
                    {"QUORVANE_EMULATED_DISC", folder + "/audio.cue"},
                    // Only the address handed over names the emulated drive:
                    // without it the player would take this one.
                    {"QUORVANE_CDROM", folder + "/no-such-drive"},
                    {"QUORVANE_AUDIO", "null"},
                    {"QUORVANE_MACHINE_HIVE", desktop.MachineHive()},
                    {"QUORVANE_USER_HIVE", folder + "/user.reg"},
                    {"QUORVANE_MCI_TRACE", trace}},
                   folder + "/launched.log");
  const std::string id = desktop.WaitForWindow(kTitle, 30s);
  ASSERT_FALSE(id.empty()) << ReadAll(folder + "/launched.log");
  PressPower(desktop, id);
  bool listed = false;
  for (int tries = 0; tries < 100 && !listed; ++tries) {
    listed = ReadAll(trace).find("status number of tracks = 4") != std::string::npos;
    if (!listed) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(listed) << "trace:\n" << ReadAll(trace) << "\nplayer:\n" << ReadAll(folder + "/launched.log");
  const std::string said = ReadAll(folder + "/launched.log");
  EXPECT_EQ(said.find("names no CD drive"), std::string::npos) << said;
  // gio hands the player over and ends; the player ends with its X server.
}

}  // namespace
}  // namespace e2e
