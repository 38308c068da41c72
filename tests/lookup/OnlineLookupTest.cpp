// The lookup against the two services stood in for on 127.0.0.1: what it
// finds, what it keeps, what it asks and how often, and how it fails.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "LocalServices.h"
#include "TempFolder.h"
#include "WarningLog.h"
#include "events/Clock.h"
#include "events/EventLoop.h"
#include "lookup/DiscId.h"
#include "lookup/OnlineLookup.h"

namespace lookup {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test_support::KnownDisc;

const std::string kRelease = "5b11f4ce-a62d-471e-81fc-a69a8278c7da";

// A two-track disc of its own for each `n`.
drives::TableOfContents Disc(int n) {
  drives::TableOfContents toc;
  toc.tracks = {{1, units::Sectors{0}, units::Sectors{1000 + n}}, {2, units::Sectors{1000 + n}, units::Sectors{2000}}};
  toc.leadout = units::Sectors{3000 + n};
  return toc;
}
std::string IdOf(int n) { return *DiscIdOf(Disc(n)); }

class OnlineLookupTest : public ::testing::Test {
 protected:
  LookupSettings Settings() const {
    LookupSettings settings;
    settings.musicbrainz_url = services.Url();
    settings.coverart_url = services.Url() + "/";  // a trailing slash is taken off
    settings.cache_folder = cache / "quorvane";
    settings.user_agent = "CD-Quorvane/1.0 ( test )";
    settings.timeout = 1500ms;
    settings.min_interval = 0ms;
    return settings;
  }
  void Start(LookupSettings settings) { lookup = MakeOnlineLookup(std::move(settings), loop); }
  void Start() { Start(Settings()); }

  // Finds disc `n`, keeping every answer that arrives.
  void Find(int n) {
    tickets.push_back(lookup->Find(Disc(n), [this](const DiscTitles& titles) { found.push_back(titles); }));
  }

  // Runs the loop until `done` holds, for at most 20 s.
  bool RunUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
      loop.ProcessPending();
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  bool CoverArrived() {
    return RunUntil([this] { return !found.empty() && !found.back().cover_url.empty(); });
  }
  bool Cached(int n) const { return std::filesystem::exists(cache / ("quorvane/" + IdOf(n) + ".json")); }
  std::size_t Asked() const { return services.Requests().size(); }

  test_support::WarningLog warnings;
  events::SteadyClock clock;
  events::EventLoop loop{clock};
  test_support::LocalServices services;
  test_support::TempFolder cache{"quorvane-cache"};
  std::shared_ptr<TitleLookup> lookup;
  std::vector<std::shared_ptr<void>> tickets;  // every disc stays wanted
  std::vector<DiscTitles> found;
};

TEST_F(OnlineLookupTest, AKnownDiscGivesItsTitlesThenItsCover) {
  services.SetPlan({{IdOf(1), KnownDisc(kRelease, "Tested Album", {"Opening", "Closing"})}});
  Start();
  Find(1);
  ASSERT_TRUE(CoverArrived()) << warnings.Text();
  // The titles come as soon as they are known, the cover after them.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].album, "Tested Album");
  EXPECT_EQ(found[0].artist, "The Testers");
  EXPECT_EQ(found[0].tracks, (std::vector<TrackTitle>{{1, "Opening", "The Testers"}, {2, "Closing", "The Testers"}}));
  EXPECT_EQ(found[0].cover_url, "");
  const std::string cover = cache / ("quorvane/" + IdOf(1) + ".jpg");
  EXPECT_EQ(found[1].cover_url, "file://" + cover);
  std::ifstream picture(cover, std::ios::binary);
  EXPECT_EQ(picture.get(), 0xFF);
  EXPECT_EQ(picture.get(), 0xD8);

  // Only the disc ID is sent; the service is told who asks.
  const auto requests = services.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path, "/ws/2/discid/" + IdOf(1) + "?inc=recordings+artist-credits&fmt=json");
  EXPECT_EQ(requests[1].path, "/release/" + kRelease + "/front-250");
  EXPECT_EQ(requests[2].path, "/images/" + kRelease + "-250.jpg") << "the archive's redirect is followed";
  for (const auto& request : requests) EXPECT_EQ(request.user_agent, "CD-Quorvane/1.0 ( test )");
  EXPECT_EQ(warnings.Text(), "");
}

TEST_F(OnlineLookupTest, ACachedDiscMakesNoRequest) {
  services.SetPlan({{IdOf(1), KnownDisc(kRelease, "Tested Album", {"Opening", "Closing"})}});
  Start();
  Find(1);
  ASSERT_TRUE(CoverArrived()) << warnings.Text();
  const DiscTitles first = found.back();
  const std::size_t asked = Asked();

  // Another run of the player: a lookup of its own over the same cache.
  lookup.reset();
  found.clear();
  Start();
  Find(1);
  ASSERT_TRUE(RunUntil([this] { return !found.empty(); }));
  EXPECT_EQ(found, std::vector<DiscTitles>{first});
  EXPECT_EQ(Asked(), asked);
}

TEST_F(OnlineLookupTest, AnUnknownDiscIsBelievedForADay) {
  Start();  // the plan knows no disc: every lookup is answered 404
  Find(2);
  ASSERT_TRUE(RunUntil([this] { return Cached(2); }));
  Find(2);
  // Lookups are made in the order asked: once the next disc is in, the
  // unknown one has had its turn.
  services.SetPlan({{IdOf(3), KnownDisc(kRelease, "Next", {"A", "B"}, "none")}});
  Find(3);
  ASSERT_TRUE(RunUntil([this] { return !found.empty() && Asked() == 3; }));
  const auto requests = services.Requests();
  EXPECT_EQ(requests[1].path.find("/ws/2/discid/" + IdOf(3)), 0u) << "the unknown disc was not asked again";
  EXPECT_EQ(found.size(), 1u);
  found.clear();
  EXPECT_EQ(warnings.Text(), "") << "an unknown disc is no failure";

  // A day later the service is asked again, and now knows it.
  const std::string record = cache / ("quorvane/" + IdOf(2) + ".json");
  json kept;
  std::ifstream(record) >> kept;
  kept["asked"] = kept["asked"].get<long long>() - 25 * 3600;
  std::ofstream(record) << kept.dump();
  services.SetPlan({{IdOf(2), KnownDisc(kRelease, "Now Known", {"A", "B"}, "none")}});
  Find(2);  // asks for the disc, then its cover (the archive has none)
  ASSERT_TRUE(RunUntil([this] { return !found.empty() && Asked() == 5; }));
  EXPECT_EQ(found.back().album, "Now Known");
}

TEST_F(OnlineLookupTest, BadAnswersGiveNothingAndOneWarningEach) {
  struct Case {
    const char* kind;
    const char* warning;  // part of the warning line
  };
  const std::vector<Case> cases = {
      {"malformed", "malformed: not JSON"},
      {"huge", "larger than"},
      {"html", "text/html, not JSON"},
      {"busy", "busy (HTTP 503)"},
      {"silent", "disc lookup: "},  // libcurl's words for a timeout
  };
  json plan;
  for (std::size_t i = 0; i < cases.size(); ++i) plan[IdOf(10 + static_cast<int>(i))] = {{"kind", cases[i].kind}};
  services.SetPlan(plan);
  LookupSettings settings = Settings();
  settings.longest_hold = 0s;  // the busy answer's Retry-After is tried below
  Start(settings);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::size_t before = warnings.Lines().size();
    const auto started = std::chrono::steady_clock::now();
    Find(10 + static_cast<int>(i));
    ASSERT_TRUE(RunUntil([&] { return warnings.Lines().size() > before; })) << cases[i].kind;
    const auto took = std::chrono::steady_clock::now() - started;
    RunUntil([] { return true; });
    EXPECT_EQ(warnings.Lines().size(), before + 1) << cases[i].kind;
    EXPECT_NE(warnings.Lines().back().find(cases[i].warning), std::string::npos) << warnings.Lines().back();
    EXPECT_TRUE(found.empty()) << cases[i].kind;
    EXPECT_FALSE(Cached(10 + static_cast<int>(i))) << cases[i].kind << ": a failure is asked again next time";
    EXPECT_LT(took, 10s) << cases[i].kind << ": the timeout bounds every request";
  }
}

TEST_F(OnlineLookupTest, RequestsAreSpacedAndABusyServiceIsLeftAlone) {
  services.SetPlan({{IdOf(20), {{"kind", "busy"}}},
                    {IdOf(21), KnownDisc(kRelease, "Album", {"A", "B"}, "none")},
                    {IdOf(22), KnownDisc(kRelease, "Album", {"A", "B"}, "none")}});
  LookupSettings settings = Settings();
  settings.min_interval = 1000ms;
  Start(settings);
  Find(21);
  ASSERT_TRUE(RunUntil([this] { return Asked() == 2; }));  // the disc and its (missing) cover
  Find(20);  // answered 503 with Retry-After: 2
  ASSERT_TRUE(RunUntil([this] { return warnings.Lines().size() == 1; }));
  Find(22);
  ASSERT_TRUE(RunUntil([this] { return Asked() == 5; }));
  const auto requests = services.Requests();
  EXPECT_GE(requests[1].when - requests[0].when, 0.9) << "at most one request a second";
  EXPECT_GE(requests[2].when - requests[1].when, 0.9);
  EXPECT_GE(requests[3].when - requests[2].when, 1.9) << "Retry-After is honoured";
}

TEST_F(OnlineLookupTest, TheCoverIsOptional) {
  services.SetPlan({{IdOf(30), KnownDisc(kRelease, "No Cover", {"A", "B"}, "none")},
                    {IdOf(31), KnownDisc("6b11f4ce-a62d-471e-81fc-a69a8278c7da", "Odd Cover", {"A", "B"}, "html")}});
  Start();
  Find(30);
  ASSERT_TRUE(RunUntil([this] { return Asked() == 2 && !found.empty(); }));
  RunUntil([this] { return Cached(30); });
  Find(30);  // the missing cover is remembered too: no request
  ASSERT_TRUE(RunUntil([this] { return found.size() == 2; }));
  EXPECT_EQ(Asked(), 2u);
  EXPECT_EQ(found.back().cover_url, "");

  found.clear();
  Find(31);
  ASSERT_TRUE(RunUntil([this] { return warnings.Lines().size() == 1; }));
  RunUntil([this] { return !found.empty(); });
  ASSERT_EQ(found.size(), 1u) << "the titles come all the same";
  EXPECT_EQ(found[0].album, "Odd Cover");
  EXPECT_NE(warnings.Text().find("not a JPEG or PNG"), std::string::npos) << warnings.Text();
}

TEST_F(OnlineLookupTest, EndingDuringARequestThatNeverEndsIsImmediate) {
  services.SetPlan({{IdOf(40), {{"kind", "silent"}}}});
  LookupSettings settings = Settings();
  settings.timeout = 60s;
  Start(settings);
  Find(40);
  ASSERT_TRUE(RunUntil([this] { return Asked() == 1; }));
  const auto started = std::chrono::steady_clock::now();
  lookup.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  EXPECT_EQ(warnings.Text(), "") << "a lookup ended on purpose is no failure";
}

}  // namespace
}  // namespace lookup
