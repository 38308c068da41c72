// What a title lookup named in the setup gives the device: asked once per
// disc read, its answer arriving later on the loop, filling only what the
// disc's own text leaves empty, in the desktop controls and the names of
// the sound streams, and nothing in the window.

#include "PlayerFixture.h"
#include "events/EventLoop.h"
#include "lookup/TitleLookup.h"
#include "mpris/BarState.h"

namespace {

// A lookup that answers when the test says, on the UI loop, as long as the
// device still holds its ticket.
class ScriptedLookup final : public lookup::TitleLookup {
 public:
  explicit ScriptedLookup(events::EventLoop& loop) : loop_(loop) {}
  std::shared_ptr<void> Find(const drives::TableOfContents& toc, Found found) override {
    asked.push_back(toc);
    auto ticket = std::make_shared<int>(0);
    last_ = {ticket, std::move(found)};  // the device alone holds the ticket
    return ticket;
  }
  void Answer(const lookup::DiscTitles& titles) {
    loop_.Post([ticket = last_.first, found = last_.second, titles] {
      if (!ticket.expired()) found(titles);
    });
  }
  std::vector<drives::TableOfContents> asked;

 private:
  events::EventLoop& loop_;
  std::pair<std::weak_ptr<void>, Found> last_;
};

// Keeps the title each play and track change gives the stream.
class TitleRecorder final : public audio::AudioOutput {
 public:
  explicit TitleRecorder(std::vector<std::string>& titles) : titles_(titles) {}
  void Begin(const std::string& title) override { titles_.push_back(title); }
  void Write(const std::int16_t*, units::SampleFrames) override {}
  units::SampleFrames LatencyFrames() override { return units::SampleFrames{0}; }
  void Retitle(const std::string& title) override { titles_.push_back(title); }
  void Drain() override {}
  void End() override {}
  void Abort() override {}
  bool PacesItself() const override { return false; }
  std::string Describe() const override { return "titles"; }

 private:
  std::vector<std::string>& titles_;
};

class DiscLookupTest : public PlayerTest {
 protected:
  void SetUp() override {
    title_lookup = lookups;
    PlayerTest::SetUp();
    make_transport = [this](std::shared_ptr<drives::Drive> d, std::unique_ptr<audio::AudioOutput>) {
      return shipping_transport(std::move(d), std::make_unique<TitleRecorder>(stream_titles));
    };
  }

  std::shared_ptr<ScriptedLookup> lookups = std::make_shared<ScriptedLookup>(*loop);
  std::vector<std::string> stream_titles;
};

const lookup::DiscTitles kFound = {"Found Album",
                                   "Found Band",
                                   {{1, "Found One", "Guest"}, {2, "Found Two", "Found Band"}, {3, "Found Three", ""}},
                                   "file:///cache/quorvane/disc.jpg"};

TEST_F(DiscLookupTest, TheAnswerFillsWhatTheDiscLeavesEmpty) {
  drives::TableOfContents disc = test_support::AudioDisc({750, 750, 750});
  disc.text = {"Disc's Own Title", ""};
  disc.tracks[1].text = {"Disc's Second", ""};
  drive->Insert(disc);
  StartProgram();
  PressPower();
  ASSERT_EQ(lookups->asked.size(), 1u) << "the disc read once is asked once";
  EXPECT_EQ(lookups->asked[0], disc);
  Tick();
  const std::vector<String> numbers = Values();

  TMediaPlayer& bar = *Form1->MediaPlayer1;
  EXPECT_EQ(mpris::ReadBar(bar).title, "") << "nothing before the answer";
  lookups->Answer(kFound);
  Tick();
  EXPECT_EQ(Values(), numbers) << "the window shows numbers only";
  mpris::BarState state = mpris::ReadBar(bar);
  EXPECT_EQ(state.title, "Found One");
  EXPECT_EQ(state.artist, "Guest");
  EXPECT_EQ(state.album, "Disc's Own Title") << "the disc's own text comes first";
  EXPECT_EQ(state.art_url, "file:///cache/quorvane/disc.jpg");
  mpris::PressButton(bar, mpris::Press::Next);
  state = mpris::ReadBar(bar);
  EXPECT_EQ(state.title, "Disc's Second");
  EXPECT_EQ(state.artist, "Found Band");
  mpris::PressButton(bar, mpris::Press::Next);
  EXPECT_EQ(mpris::ReadBar(bar).artist, "Found Band") << "a track without an artist has the album's";
  EXPECT_TRUE(warnings.empty());
}

TEST_F(DiscLookupTest, TheStreamsAreNamedAfterTheTracks) {
  drives::TableOfContents disc = test_support::AudioDisc({150, 150, 150});
  disc.tracks[1].text = {"Disc's Second", ""};
  drive->Insert(disc);
  StartProgram();
  PressPower();
  lookups->Answer(kFound);
  Tick();
  ClickBar(btPlay);
  Wait(7000);
  EXPECT_EQ(stream_titles, (std::vector<std::string>{"Found One", "Disc's Second", "Found Three"}));
}

TEST_F(DiscLookupTest, AnAnswerForADiscThatWentIsDropped) {
  drive->Insert(test_support::AudioDisc({750, 750}));
  StartProgram();
  PressPower();
  ClickBar(btEject);
  Tick();  // the poll finds the disc gone
  lookups->Answer(kFound);
  drive->Insert(test_support::AudioDisc({750, 750}));
  PressPower();
  Tick();
  EXPECT_EQ(mpris::ReadBar(*Form1->MediaPlayer1).title, "");
  EXPECT_EQ(lookups->asked.size(), 2u) << "the new disc is asked about";
}

}  // namespace
