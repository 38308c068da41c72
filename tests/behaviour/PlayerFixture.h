#pragma once
// The program on the headless backend with a scripted drive, the shipping
// player (into the null output) and temporary registry hives: tests click, advance the
// virtual clock, answer boxes and read back what the window shows, what the
// device was asked and what the platform warned of.

#include <gtest/gtest.h>

#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "ScriptedDrive.h"
#include "audio/AudioOutput.h"
#include "lookup/TitleLookup.h"
#include "playback/AudioTransport.h"
#include "registry/HiveStore.h"
#include "setup/Setup.h"
#include "forms/Forms.h"
#include "main_window/Unit1.h"
#include "HeadlessUi.h"

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds the main window as the entry point does and shows it.
  void StartProgram();
  void PressPower() { ui.Click(*Form1->BitBtn1); }
  void ClickBar(TMPBtnType button);
  void Tick(int count = 1) { ui.Advance(std::chrono::milliseconds(250 * count)); }
  void Wait(int milliseconds) { ui.Advance(std::chrono::milliseconds(milliseconds)); }

  // Device commands since the last ClearTraffic, without their results,
  // leaving out what the media bar asks for itself when it opens.
  std::vector<std::string> Traffic() const;
  std::vector<std::string> RawTraffic() const { return traffic_; }
  void ClearTraffic() { traffic_.clear(); }

  // The six value labels, in the window's order.
  std::vector<String> Values() const;
  std::vector<bool> LitButtons() const;  // Play, Pause, Stop, Next, Prev, Eject

  std::string HivePath(const std::string& name) const { return *folder_ / name; }
  // Where the hives live from now on (both in the test's folder at first,
  // the per-user store on).
  void UseHives(registry::HiveLocations locations);

  HeadlessUi ui;
  // The setup's UI loop, on the headless window system and its clock.
  std::shared_ptr<events::EventLoop> loop = MakeUiLoop(ui.Clock(), &ui);
  // The player the program ships, on that loop, reading the drive it is
  // given into the output it is given.
  const platform::TransportSource shipping_transport = playback::AudioTransports(loop);
  std::shared_ptr<test_support::ScriptedDrive> drive = std::make_shared<test_support::ScriptedDrive>();
  // A drive that replaces the scripted one when set (a disc image, say).
  std::shared_ptr<drives::Drive> other_drive;
  // How an opened device plays (by default, the shipping player on the
  // virtual clock); a test may replace it before the device opens.
  platform::TransportSource make_transport = shipping_transport;
  // Where the device looks each disc up; a test may set it before SetUp.
  std::shared_ptr<lookup::TitleLookup> title_lookup;
  // Called with each trace line after it is recorded; a test may set it.
  platform::LineSink on_trace;
  std::vector<std::string> warnings;
  // The failures reported with their cause (what the desktop's notices get).
  std::vector<platform::Failure> failures;

 private:
  std::optional<test_support::TempFolder> folder_;
  std::vector<std::string> traffic_;
  std::optional<platform::SetupScope> setup_;
};

// 12 tracks, 47:09.40 in all.
drives::TableOfContents TwelveTrackDisc();
