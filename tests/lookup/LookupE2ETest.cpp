// The real player on the emulated drive with a disc that carries no
// CD-Text, its lookups pointed at the local services: the desktop's media
// controls (read with playerctl) show what was found, the window shows
// what it always shows, and a server that never answers changes nothing.
// Lookups left off (the default) ask nothing and open no network socket.

#include <gtest/gtest.h>

#include <dirent.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "Desktop.h"
#include "LocalServices.h"
#include "MainWindowPoints.h"
#include "SessionBus.h"
#include "TraceWatch.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const std::string kRelease = "5b11f4ce-a62d-471e-81fc-a69a8278c7da";

// The process's sockets that are TCP or UDP ones (IPv4 or IPv6): the
// inodes of its descriptors found in the kernel's tables of them.
int NetworkSockets(pid_t pid) {
  std::set<std::string> inodes;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds)) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
  }
  int found = 0;
  for (const char* table : {"tcp", "tcp6", "udp", "udp6"}) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/net/" + table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string field;
      for (int i = 0; i < 10 && fields >> field; ++i) {
      }
      if (inodes.count(field)) ++found;  // the tenth field is the inode
    }
  }
  return found;
}

class LookupE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(e2e::Run({MAKE_EMULATED_DISC, "audio", desktop.Folder()}).code, 0);
  }

  // The emulated drive with the tone disc, the desktop controls on a bus of
  // their own, and both services' addresses pointing at the local ones.
  Environment PlayerEnvironment(const std::string& lookups) const {
    const std::string node = desktop.Folder() + "/cd0";
    return {{"LD_PRELOAD", EMULATED_DRIVE_LIBRARY},
            {"QUORVANE_EMULATED_NODE", node},
            {"QUORVANE_EMULATED_STATE", desktop.Folder() + "/drive"},
            {"QUORVANE_EMULATED_DISC", desktop.Folder() + "/audio.cue"},
            {"QUORVANE_CDROM", node},
            {"QUORVANE_AUDIO", "null"},
            {"DBUS_SESSION_BUS_ADDRESS", bus.Address()},
            {"XDG_CACHE_HOME", Cache()},
            {"QUORVANE_DISC_LOOKUP", lookups},
            {"QUORVANE_MUSICBRAINZ_URL", services.Url()},
            {"QUORVANE_COVERART_URL", services.Url()}};
  }
  std::string Cache() const { return desktop.Folder() + "/cache"; }

  std::string Start(const std::string& lookups) {
    desktop.StartPlayer(PlayerEnvironment(lookups));
    return desktop.WaitForWindow(kTitle);
  }

  // One field of the desktop controls' metadata; empty when it is missing.
  std::string Metadata(const std::string& field) {
    std::string out =
        e2e::Run({"playerctl", "--player=quorvane", "metadata", "--format", "{{" + field + "}}"},
            {{"DBUS_SESSION_BUS_ADDRESS", bus.Address()}})
            .output;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  int CountInTrace(const std::string& words) const {
    std::ifstream in(desktop.TraceLog());
    int count = 0;
    for (std::string line; std::getline(in, line);) count += line.rfind(words, 0) == 0;
    return count;
  }
  int WarningsInLog(const std::string& words) const {
    std::istringstream log(desktop.PlayerLog());
    int count = 0;
    for (std::string line; std::getline(log, line);) count += line.find(words) != std::string::npos;
    return count;
  }

  Desktop desktop;
  SessionBus bus;
  test_support::LocalServices services;
};

TEST_F(LookupE2E, AKnownDiscShowsItsTitlesAndCoverOnTheDesktopAndNotInTheWindow) {
  services.SetPlan({{"*", test_support::KnownDisc(kRelease, "Tested Album", {"Opening", "Second", "Third", "Fourth"})}});
  const auto id = Start("on");
  ASSERT_FALSE(id.empty());
  PressPower(desktop, id);
  ASSERT_TRUE(Eventually([&] { return !Metadata("mpris:artUrl").empty(); }))
      << Metadata("xesam:title") << "\n" << desktop.PlayerLog();
  EXPECT_EQ(Metadata("xesam:title"), "Opening");
  EXPECT_EQ(Metadata("xesam:album"), "Tested Album");
  EXPECT_EQ(Metadata("xesam:artist"), "The Testers");
  const auto requests = services.Requests();
  ASSERT_FALSE(requests.empty());
  const std::string disc_id = requests[0].path.substr(13, 28);  // after /ws/2/discid/
  const std::string cover = Cache() + "/quorvane/" + disc_id + ".jpg";
  EXPECT_EQ(Metadata("mpris:artUrl"), "file://" + cover);
  EXPECT_TRUE(std::filesystem::is_regular_file(cover));

  // The window's panels show numbers only, as without a lookup.
  desktop.Screenshot(id, "main-disc-stopped");
  EXPECT_EQ(desktop.CompareWithReference("main-disc-stopped"), "");

  // The next track's title follows the track.
  ClickClient(desktop, id, BarX(kNext), kBarY);
  EXPECT_TRUE(Eventually([&] { return Metadata("xesam:title") == "Second"; })) << Metadata("xesam:title");

  // Power again reads the disc afresh: it is answered from the cache.
  const std::size_t asked = services.Requests().size();
  const int opens = CountInTrace("open");
  PressPower(desktop, id);
  ASSERT_TRUE(Eventually([&] { return CountInTrace("open") > opens && Metadata("xesam:album") == "Tested Album"; }));
  EXPECT_EQ(services.Requests().size(), asked) << "a cached disc made a request";
  EXPECT_EQ(WarningsInLog("disc lookup"), 0) << desktop.PlayerLog();
}

TEST_F(LookupE2E, LookupsAreOffByDefaultNoRequestAndNoSocket) {
  services.SetPlan({{"*", test_support::KnownDisc(kRelease, "Tested Album", {"Opening", "Second"})}});
  const auto id = Start("");  // neither the environment nor the hive says
  ASSERT_FALSE(id.empty());
  PressPower(desktop, id);
  ASSERT_TRUE(Eventually([&] { return Metadata("xesam:trackNumber") == "1"; })) << desktop.PlayerLog();
  ClickClient(desktop, id, BarX(kNext), kBarY);
  ASSERT_TRUE(Eventually([&] { return Metadata("xesam:trackNumber") == "2"; }));
  EXPECT_EQ(Metadata("xesam:title"), "");
  EXPECT_EQ(NetworkSockets(desktop.Player().Pid()), 0);
  EXPECT_TRUE(services.Requests().empty());
  EXPECT_FALSE(std::filesystem::exists(Cache() + "/quorvane"));
}

TEST_F(LookupE2E, AServerThatNeverAnswersLeavesTheTicksOnTime) {
  services.SetPlan({{"*", {{"kind", "silent"}}}});
  const auto id = Start("on");
  ASSERT_FALSE(id.empty());
  TraceWatch trace(desktop.TraceLog());
  PressPower(desktop, id);
  const auto powered = TraceWatch::Clock::now();
  ASSERT_TRUE(Eventually([&] { return services.Requests().size() == 1; })) << desktop.PlayerLog();
  // The request hangs (the player gives up after a few seconds): meanwhile
  // its socket is open, and the window ticks as ever.
  EXPECT_EQ(NetworkSockets(desktop.Player().Pid()), 1);
  // Eight turns of the timer (two seconds) while the request still hangs.
  std::vector<TraceWatch::Clock::time_point> ticks;
  const bool ticked = Eventually([&] {
    ticks = trace.Ticks(powered + 300ms, TraceWatch::Clock::now());
    return ticks.size() >= 8;
  });
  ASSERT_TRUE(ticked) << "the window stopped ticking";
  const auto worst = TraceWatch::WorstGap(ticks);
  std::printf("worst tick gap %5lld ms over %zu ticks\n", static_cast<long long>(worst.count()), ticks.size());
  EXPECT_LE(worst, 350ms) << "a tick came more than 100 ms late";
  // The lookup gives up with one warning; the desktop keeps the numbers.
  ASSERT_TRUE(Eventually([&] { return WarningsInLog("disc lookup") == 1; })) << desktop.PlayerLog();
  EXPECT_EQ(Metadata("xesam:title"), "");
  EXPECT_EQ(Metadata("xesam:trackNumber"), "1");
}

}  // namespace
}  // namespace e2e
