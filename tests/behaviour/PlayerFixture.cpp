/*
 * Surrounds the program with a test platform and works it from outside. SetUp joins the headless
 * window system, its loop, the drive and a null audio output into one setup, whose callbacks
 * record device traffic, warnings and failures. StartProgram then creates the main window under
 * that setup, and the helpers click the media bar or read back the window and the recorded lines.
 * UseHives replaces the setup, so it belongs before StartProgram.
 */
#include "PlayerFixture.h"

#include <cstdlib>

#include "audio/AudioOutput.h"
#include "events/EventLoop.h"
#include "mci/DeviceTable.h"

void PlayerTest::SetUp() {
  folder_.emplace("quorvane-behaviour");
  platform::Setup setup;
  setup.hives = std::make_shared<registry::HiveStore>(
      registry::HiveLocations{HivePath("machine.reg"), HivePath("user.reg"), true, {}});
  setup.ui = &ui;
  setup.loop = loop;
  mci::DeviceBackends devices;
  // The choice is made when a device asks for its drive, not here, so a test can still set
  // other_drive after SetUp. The transport below is looked up equally late.
  devices.drive = [this] { return other_drive ? other_drive : std::static_pointer_cast<drives::Drive>(drive); };
  devices.audio = audio::MakeNullOutput;
  devices.transport = [this](std::shared_ptr<drives::Drive> d, std::unique_ptr<audio::AudioOutput> out) {
    return make_transport(std::move(d), std::move(out));
  };
  devices.title_lookup = title_lookup;
  setup.devices = std::make_shared<mci::DeviceTable>(std::move(devices), *loop);
  setup.trace = [this](const std::string& line) {
    // Recorded before the test's own callback runs, so a callback that reads the traffic finds
    // this line in it.
    traffic_.push_back(line);
    if (on_trace) on_trace(line);
  };
  setup.warn = [this](const std::string& line) { warnings.push_back(line); };
  setup.failures = [this](const platform::Failure& failure) { failures.push_back(failure); };
  setup_.emplace(std::move(setup));
}

void PlayerTest::UseHives(registry::HiveLocations locations) {
  // Copies the running setup first, because the scope that holds it is about to be destroyed. Only
  // the hives change; devices and callbacks carry over.
  platform::Setup setup = setup_->Get();
  setup.hives = std::make_shared<registry::HiveStore>(std::move(locations));
  setup_.reset();
  setup_.emplace(std::move(setup));
}

void PlayerTest::TearDown() {
  // The order matters: the program goes first, while its setup still stands, then the setup, then
  // the folder with the hive files. Form1 is global and would otherwise point at a dead window in
  // the next test.
  Application->Reset();
  Form1 = nullptr;
  Screen->Cursor = crDefault;
  setup_.reset();
  folder_.reset();
}

void PlayerTest::StartProgram() {
  Application->Initialize();
  Application->Title = "CD Quorvane 1.0";
  Application->CreateForm(&Form1);
  ASSERT_NE(Form1, nullptr);
  Form1->Show();
}

void PlayerTest::ClickBar(TMPBtnType button) {
  TMediaPlayer& bar = *Form1->MediaPlayer1;
  const TRect r = bar.ButtonRect(button);
  const TPoint origin = bar.ClientOrigin();
  // The button's rectangle is relative to the bar, so the bar's origin is added to reach the
  // middle of the button in the window.
  const int x = origin.X + (r.Left + r.Right) / 2;
  const int y = origin.Y + (r.Top + r.Bottom) / 2;
  if (!ui.AcceptsInput(*Form1)) return;
  Form1->ClientMouseDown(x, y);
  Form1->ClientMouseUp(x, y);
}

std::vector<std::string> PlayerTest::Traffic() const {
  std::vector<std::string> commands;
  for (std::string line : traffic_) {
    // Cuts off the result or the error; a line with neither stays whole. This has to come before
    // the comparison below, which matches "status mode" only without its result.
    line = line.substr(0, line.find(" = "));
    line = line.substr(0, line.find(": error"));
    if (line.rfind("capability", 0) == 0 || line == "status mode") continue;
    commands.push_back(line);
  }
  return commands;
}

std::vector<String> PlayerTest::Values() const {
  return {Form1->TrackNumber->Caption, Form1->TrackLength->Caption, Form1->TrackTime->Caption,
          Form1->TrackCount->Caption,  Form1->TotalTime->Caption,   Form1->CDTime->Caption};
}

std::vector<bool> PlayerTest::LitButtons() const {
  const auto& lit = Form1->MediaPlayer1->EnabledButtons;
  return {lit[btPlay], lit[btPause], lit[btStop], lit[btNext], lit[btPrev], lit[btEject]};
}

drives::TableOfContents TwelveTrackDisc() {
  // 47:09.40 = 212215 sectors, split into twelve tracks.
  std::vector<int> lengths(12, 17684);
  // The last track takes the remainder: 212215 - 194524 = 17691 sectors, seven more than the
  // others.
  lengths.back() = 212215 - 11 * 17684;
  return test_support::AudioDisc(lengths);
}
