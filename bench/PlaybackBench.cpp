// Times the digital player on the steady clock, as the real program runs it,
// over the tone disc image:
//   - CPU time per second of playback (reader and writer threads, paced
//     null and WAV outputs);
//   - start of sound: from Play to the first frames handed to the output;
//   - one poll tick while playing: the status calls the main window's timer
//     makes each tick, through mciSendCommandA.
// Prints the median of each.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DiscWriter.h"
#include "Measures.h"
#include "ShippingSetup.h"
#include "Tones.h"
#include "audio/AudioOutput.h"
#include "drives/CueImageDrive.h"
#include "events/EventLoop.h"
#include "playback/AudioTransport.h"
#include "playback/Reaper.h"
#include "mmsystem/Mci.h"
#include "setup/Setup.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using bench::Median;

double CpuSeconds() { return bench::ProcessUsage().cpu_seconds; }

// Passes everything on and notes when the first frames arrived.
class FirstWriteProbe final : public audio::AudioOutput {
 public:
  explicit FirstWriteProbe(std::unique_ptr<audio::AudioOutput> inner) : inner_(std::move(inner)) {}
  void Write(const std::int16_t* samples, units::SampleFrames frames) override {
    // Only the writer thread writes, and Arm runs between plays: the time is
    // stored first, then published by the flag.
    if (!written_.load(std::memory_order_relaxed)) {
      first_ = Clock::now();
      written_.store(true, std::memory_order_release);
    }
    inner_->Write(samples, frames);
  }
  void Begin(const std::string& title) override { inner_->Begin(title); }
  units::SampleFrames LatencyFrames() override { return inner_->LatencyFrames(); }
  void Retitle(const std::string& title) override { inner_->Retitle(title); }
  void Drain() override { inner_->Drain(); }
  void End() override { inner_->End(); }
  void Abort() override { inner_->Abort(); }
  bool PacesItself() const override { return inner_->PacesItself(); }
  std::string Describe() const override { return inner_->Describe(); }

  void Arm() { written_ = false; }
  bool Written() const { return written_.load(std::memory_order_acquire); }
  Clock::time_point First() const { return first_; }

 private:
  std::unique_ptr<audio::AudioOutput> inner_;
  std::atomic<bool> written_{false};
  Clock::time_point first_;  // set before written_ turns true
};

class Bench {
 public:
  explicit Bench(bool quick) : quick_(quick) {
    char pattern[] = "/tmp/quorvane-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    folder_ = pattern;
    cue_ = demo_disc::WriteDisc(folder_, "tones", "Bench Disc", demo_disc::ToneTracks(), demo_disc::ImageFormat::Bin);
  }
  ~Bench() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Plays two seconds at a time and divides the process's CPU time by the
  // time played.
  void PlaybackCpu(const std::string& name, const std::function<std::unique_ptr<audio::AudioOutput>()>& open) {
    auto drive = std::make_shared<drives::CueImageDrive>(cue_);
    drive->Claim();
    events::SteadyClock clock;
    events::EventLoop loop{clock};
    const auto reaper = std::make_shared<playback::Reaper>();
    const int runs = quick_ ? 2 : 5;
    std::vector<double> per_second;
    for (int run = 0; run < runs; ++run) {
      auto player = playback::MakeAudioTransport(drive, open(), loop, reaper);
      bool ended = false;
      player->SetEndHandler([&] { ended = true; });
      const double cpu_before = CpuSeconds();
      const auto started = Clock::now();
      const int from = run * 150 % 600;
      player->Play(units::Sectors{from}, units::Sectors{from + 150});  // two seconds
      while (!ended && Clock::now() - started < 10s) {
        loop.ProcessPending();
        std::this_thread::sleep_for(20ms);
      }
      if (!ended) throw std::runtime_error("a two-second play did not end");
      const double played = std::chrono::duration<double>(Clock::now() - started).count();
      per_second.push_back((CpuSeconds() - cpu_before) / played * 1000);
    }
    drive->Release();
    std::printf("playback CPU, %-4s output:      median %7.2f ms of CPU per second played (%d plays of 2 s)\n",
                name.c_str(), Median(per_second), runs);
  }

  // From Play to the first frames handed to the output.
  void StartOfSound() {
    auto drive = std::make_shared<drives::CueImageDrive>(cue_);
    drive->Claim();
    events::SteadyClock clock;
    events::EventLoop loop{clock};
    auto probe_owned = std::make_unique<FirstWriteProbe>(audio::MakeNullOutput());
    FirstWriteProbe& probe = *probe_owned;
    auto player = playback::MakeAudioTransport(drive, std::move(probe_owned), loop,
                                               std::make_shared<playback::Reaper>());
    const int runs = quick_ ? 5 : 25;
    std::vector<double> millis;
    for (int run = 0; run < runs; ++run) {
      probe.Arm();
      const auto started = Clock::now();
      player->Play(units::Sectors{run * 37 % 900}, units::Sectors{975});
      while (!probe.Written() && Clock::now() - started < 5s) std::this_thread::sleep_for(50us);
      if (!probe.Written()) throw std::runtime_error("no sound within five seconds of Play");
      millis.push_back(std::chrono::duration<double, std::milli>(probe.First() - started).count());
      player->Halt();
    }
    player.reset();
    drive->Release();
    std::printf("start of sound after Play:      median %7.2f ms (%d plays)\n", Median(millis), runs);
  }

  // The timer's status calls while the disc plays through the configured
  // (null) output on its threads.
  void PollTick() {
    const std::string cue = cue_;
    events::SteadyClock clock;
    const platform::Setup setup = ShippingSetup(
        "playback_bench", [cue] { return std::make_shared<drives::CueImageDrive>(cue); },
        std::make_shared<events::EventLoop>(clock));
    const platform::SetupScope installed(std::move(setup));

    MCI_OPEN_PARMSA open{};
    open.lpstrDeviceType = "cdaudio";
    Check(mciSendCommandA(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_TYPE, reinterpret_cast<DWORD_PTR>(&open)), "open");
    const MCIDEVICEID id = open.wDeviceID;
    MCI_PLAY_PARMS play{};
    Check(mciSendCommandA(id, MCI_PLAY, 0, reinterpret_cast<DWORD_PTR>(&play)), "play");

    auto status = [id](DWORD item) {
      MCI_STATUS_PARMS parms{};
      parms.dwItem = item;
      mciSendCommandA(id, MCI_STATUS, MCI_WAIT | MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&parms));
      return parms.dwReturn;
    };
    auto format = [id](DWORD time_format) {
      MCI_SET_PARMS parms{};
      parms.dwTimeFormat = time_format;
      mciSendCommandA(id, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&parms));
    };
    const int ticks = quick_ ? 500 : 4000;
    std::vector<double> micros;
    DWORD_PTR sink = 0;
    format(MCI_FORMAT_MSF);
    const DWORD_PTR first_position = status(MCI_STATUS_POSITION);
    for (int tick = 0; tick < ticks; ++tick) {
      const auto started = Clock::now();
      sink += status(MCI_STATUS_MEDIA_PRESENT);  // is the disc there
      format(MCI_FORMAT_TMSF);                    // which track
      sink += status(MCI_STATUS_POSITION);
      format(MCI_FORMAT_TMSF);                    // time in the track
      sink += status(MCI_STATUS_POSITION);
      format(MCI_FORMAT_MSF);                     // time on the disc
      sink += status(MCI_STATUS_POSITION);
      format(MCI_FORMAT_TMSF);
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
      if (tick % 50 == 0) std::this_thread::sleep_for(1ms);  // let the player threads run between bursts
    }
    std::this_thread::sleep_for(200ms);
    format(MCI_FORMAT_MSF);
    if (status(MCI_STATUS_POSITION) == first_position || status(MCI_STATUS_MODE) != MCI_MODE_PLAY)
      throw std::runtime_error("the disc was not playing while the ticks were timed");
    // Stopped first: a device closed while playing plays on, and its play
    // must not outlive this clock.
    MCI_GENERIC_PARMS stop{};
    mciSendCommandA(id, MCI_STOP, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&stop));
    MCI_GENERIC_PARMS close{};
    mciSendCommandA(id, MCI_CLOSE, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&close));
    std::printf("poll tick while playing:        median %7.2f us (%d ticks; checksum %lu)\n", Median(micros),
                ticks, static_cast<unsigned long>(sink % 10));
  }

 private:
  static void Check(MCIERROR error, const char* what) {
    if (error != 0) throw std::runtime_error(std::string("the device refused ") + what + ": error " + std::to_string(error));
  }

  bool quick_;
  std::string folder_;
  std::string cue_;
};

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  try {
    Bench bench(quick);
    bench.PlaybackCpu("null", [] { return audio::MakeNullOutput(); });
    const std::string wav = std::filesystem::temp_directory_path() / ("quorvane-bench-" + std::to_string(::getpid()) + ".wav");
    bench.PlaybackCpu("wav", [&] { return audio::MakeWavOutput(wav); });
    std::filesystem::remove(wav);
    bench.StartOfSound();
    bench.PollTick();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "playback_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
