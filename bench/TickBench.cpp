// The cost of one of the main window's ticks while a disc plays: the status
// calls, the time texts and the label updates, on the headless window system
// and a disc image, the clock moved a quarter second between ticks.
// With --accessibility, the screen readers' bridge is installed as the real
// program installs it, and the tick waits for it to be on the accessibility
// bus when there is one (run it under dbus-run-session to have one).

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "DiscWriter.h"
#include "Measures.h"
#include "ShippingSetup.h"
#include "registry/HiveStore.h"
#include "Tones.h"
#include "accessibility/AtspiBridge.h"
#include "drives/CueImageDrive.h"
#include "audio/AudioOutput.h"
#include "drives/Drive.h"
#include "events/EventLoop.h"
#include "main_window/Unit1.h"
#include "playback/AudioTransport.h"
#include "setup/Setup.h"
#include "HeadlessUi.h"

namespace {

using Clock = std::chrono::steady_clock;

using bench::Median;

}  // namespace

int main(int argc, char** argv) {
  bool quick = false, accessible = false;
  for (int i = 1; i < argc; ++i) {
    quick = quick || std::string(argv[i]) == "--quick";
    accessible = accessible || std::string(argv[i]) == "--accessibility";
  }
  char pattern[] = "/tmp/quorvane-tick-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const std::string folder = pattern;
  try {
    const std::string cue = demo_disc::WriteDisc(folder, "tones", "Bench Disc", demo_disc::ToneTracks(),
                                                 demo_disc::ImageFormat::Bin);
    HeadlessUi ui;
    // The shipping player into the null output, on the virtual clock: it
    // reads and plays between the ticks (inside Advance), so the time of a
    // tick is the tick's own cost, its questions to the playing engine
    // included.
    platform::Setup setup = ShippingSetup(
        "tick_bench", [cue] { return std::make_shared<drives::CueImageDrive>(cue); }, MakeUiLoop(ui.Clock(), &ui));
    setup.hives = std::make_shared<registry::HiveStore>(
        registry::HiveLocations{folder + "/machine.reg", folder + "/user.reg", true, {}});
    setup.ui = &ui;
    std::shared_ptr<accessibility::AtspiBridge> bridge;
    if (accessible) setup.accessibility = bridge = std::make_shared<accessibility::AtspiBridge>(
          std::getenv("AT_SPI_BUS_ADDRESS") ? std::getenv("AT_SPI_BUS_ADDRESS") : "", *setup.loop);
    const platform::SetupScope installed(std::move(setup));
    Application->Initialize();
    Application->CreateForm(&Form1);
    Form1->Show();
    if (bridge) {
      // Serve the buses until the registry has answered (or 5 s have gone).
      auto& loop = platform::SetupLoop();
      const auto until = Clock::now() + std::chrono::seconds(5);
      while (!bridge->Registered() && Clock::now() < until) {
        ui.Script.push_back([] { ::usleep(1000); });
        loop.Step();
      }
      ui.Script.clear();
      std::printf("accessibility bridge: %s\n", bridge->Registered() ? "registered on the accessibility bus"
                                                 : bridge->Connected() ? "connected, not registered"
                                                                       : "no accessibility bus");
    }
    ui.Click(*Form1->BitBtn1);  // Power
    Form1->Timer1->Enabled = false;  // the ticks below are timed by hand
    Form1->MediaPlayer1->Play();

    const int ticks = quick ? 200 : 2000;
    std::vector<double> micros;
    for (int tick = 0; tick < ticks; ++tick) {
      ui.Advance(std::chrono::milliseconds(250));
      // The disc is short: at its end, play it again from the top.
      if (Form1->MediaPlayer1->Mode() != mpPlaying) Form1->MediaPlayer1->Play();
      const auto started = Clock::now();
      Form1->Timer1Timer(nullptr);
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
    }
    if (Form1->MediaPlayer1->DeviceID() == 0 || Form1->CDTime->Caption() == "0:02")
      throw std::runtime_error("the disc was not playing while the ticks were timed");
    std::printf("main window tick while playing: median %7.2f us (%d ticks)\n", Median(micros), ticks);
    Application->Reset();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tick_bench: %s\n", error.what());
    std::filesystem::remove_all(folder);
    return 1;
  }
  std::filesystem::remove_all(folder);
  return 0;
}
