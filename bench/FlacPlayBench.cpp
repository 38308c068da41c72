// What playing a FLAC-per-track disc image costs: process CPU (user + system,
// every thread) per minute played, with the real drive and engine on the
// steady clock. The disc is the demo music written one FLAC file per track
// (or MP3, or Opus, which is 48 kHz and so also resampled, with --format; or
// WavPack, TTA or ALAC in MP4, which FFmpeg reads: the bench writes WAVE files
// and has the ffmpeg tool turn them into those), so the decoder has real work
// (FLAC packs silence or a pure tone to almost nothing). Figures, each the
// median of several runs:
//   - the floor: libsndfile (for WavPack, TTA and ALAC, libavcodec) decoding
//     the same files straight into samples, nothing else, per minute of sound;
//   - the player flat out: the engine into an output that takes everything
//     at once (reads, decoding, copies; no waiting);
//   - the player in real time: a minute (or --seconds) of the disc through
//     the null output, which the engine paces, or through the PulseAudio
//     server of the session with --pulse. This is the figure a listener's
//     machine pays; beside it, the drive reads and the process's wake-ups
//     (voluntary context switches) per second.
//   flac_play_bench [--quick] [--pulse] [--seconds N] [--runs N]
//                   [--format flac|mp3|opus|wavpack|tta|alac]

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "DiscWriter.h"
#include "Measures.h"
#include "Music.h"
#include "audio/AudioOutput.h"
#include "drives/CueImageDrive.h"
#include "events/EventLoop.h"
#include "playback/AudioTransport.h"
#include "playback/Reaper.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using bench::Median;
using bench::ProcessUsage;

// Passes every call on, counting the audio reads and their sectors.
class CountingDrive final : public drives::Drive {
 public:
  explicit CountingDrive(std::shared_ptr<drives::Drive> inner) : inner_(std::move(inner)) {}
  void Claim() override { inner_->Claim(); }
  void Release() override { inner_->Release(); }
  bool MediaPresent() override { return inner_->MediaPresent(); }
  drives::TableOfContents ReadToc() override { return inner_->ReadToc(); }
  void ReadAudio(units::Sectors first, units::Sectors count, std::int16_t* out) override {
    reads_.fetch_add(1, std::memory_order_relaxed);
    sectors_.fetch_add(count.value(), std::memory_order_relaxed);
    inner_->ReadAudio(first, count, out);
  }
  bool CanEject() const override { return inner_->CanEject(); }
  void Eject() override { inner_->Eject(); }
  void CloseTray() override { inner_->CloseTray(); }
  std::string Describe() const override { return inner_->Describe(); }

  long Reads() const { return reads_.load(); }
  long Sectors() const { return sectors_.load(); }

 private:
  std::shared_ptr<drives::Drive> inner_;
  std::atomic<long> reads_{0};
  std::atomic<long> sectors_{0};
};

// Takes everything at once and says it plays it itself, so the engine does
// not pace it: the engine's work with no waiting in it.
class FlatOutOutput final : public audio::AudioOutput {
 public:
  void Begin(const std::string&) override {}
  void Write(const std::int16_t* samples, units::SampleFrames frames) override {
    if (frames > units::SampleFrames{0}) checksum_ += static_cast<unsigned>(samples[frames.value() - 1]);
  }
  units::SampleFrames LatencyFrames() override { return units::SampleFrames{0}; }
  void Retitle(const std::string&) override {}
  void Drain() override {}
  void End() override {}
  void Abort() override {}
  bool PacesItself() const override { return true; }
  std::string Describe() const override { return "flat out"; }

 private:
  unsigned checksum_ = 0;
};

// The UI thread of an idle window: asleep until a message is posted (the
// end of the play) or a timer is due, and no longer than a second.
class IdleSource final : public events::EventSource {
 public:
  void WaitForEvents(std::optional<events::Micros> deadline) override {
    auto until = Clock::now() + 1s;
    if (deadline) until = std::min(until, Clock::time_point(std::chrono::duration_cast<Clock::duration>(*deadline)));
    std::unique_lock lock(mutex_);
    woken_.wait_until(lock, until, [this] { return awake_; });
    awake_ = false;
  }
  void Wake() override {
    std::lock_guard lock(mutex_);
    awake_ = true;
    woken_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool awake_ = false;
};

// The formats read through FFmpeg: the ffmpeg encoder and the extension.
struct FfmpegFormat {
  const char* name;
  const char* encoder;
  const char* extension;
};
constexpr FfmpegFormat kFfmpegFormats[] = {{"wavpack", "wavpack", "wv"}, {"tta", "tta", "tta"}, {"alac", "alac", "m4a"}};

const FfmpegFormat* FindFfmpegFormat(const std::string& name) {
  for (const FfmpegFormat& format : kFfmpegFormats) {
    if (name == format.name) return &format;
  }
  return nullptr;
}

// Every WAVE the sheet names made into `format` by the ffmpeg tool, and the
// sheet made to name those.
void ConvertDisc(const std::string& cue, const FfmpegFormat& format) {
  std::ifstream in(cue);
  std::string sheet((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::filesystem::path folder = std::filesystem::path(cue).parent_path();
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".wav") continue;
    const std::filesystem::path out = std::filesystem::path(entry.path()).replace_extension(format.extension);
    const std::string command = "ffmpeg -nostdin -v error -y -i '" + entry.path().string() + "' -c:a " + format.encoder +
                                " '" + out.string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg failed: " + command);
    std::filesystem::remove(entry.path());
  }
  std::string renamed;
  const std::string wave = ".wav\"";
  std::size_t from = 0;
  for (std::size_t at = 0; (at = sheet.find(wave, from)) != std::string::npos; from = at + wave.size()) {
    renamed.append(sheet, from, at - from).append(".").append(format.extension).append("\"");
  }
  renamed.append(sheet, from);
  std::ofstream(cue, std::ios::trunc) << renamed;
}

struct Options {
  bool quick = false;
  bool pulse = false;
  int seconds = 60;
  int runs = 3;
  std::string format = "flac";
};

class Bench {
 public:
  explicit Bench(const Options& options) : options_(options) {
    char pattern[] = "/tmp/quorvane-flac-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    folder_ = pattern;
    ffmpeg_format_ = FindFfmpegFormat(options.format);
    cue_ = demo_disc::WriteDisc(folder_, "music", "Bench Music", demo_disc::MusicTracks(),
                                demo_disc::ParseImageFormat(ffmpeg_format_ ? "wave" : options.format));
    if (ffmpeg_format_) ConvertDisc(cue_, *ffmpeg_format_);
    drive_ = std::make_shared<CountingDrive>(std::make_shared<drives::CueImageDrive>(cue_));
    drive_->Claim();
    leadout_ = drive_->ReadToc().leadout.value();
    std::printf("%s-per-track disc: %zu tracks, %.1f s of music\n", options.format.c_str(),
                drive_->ReadToc().tracks.size(), leadout_ / 75.0);
  }
  ~Bench() {
    drive_->Release();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // libsndfile alone: every file of the disc decoded into 16-bit samples,
  // in blocks of 4096 frames; or for the formats FFmpeg reads, libavformat
  // and libavcodec alone decoding them into the decoder's own samples.
  void Floor() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      if (entry.path().extension() != ".cue") files.push_back(entry.path().string());
    }
    std::vector<double> per_minute;
    for (int run = 0; run < 5; ++run) {
      double seconds = 0;
      const bench::Usage before = ProcessUsage();
      for (const std::string& path : files) seconds += ffmpeg_format_ ? FfmpegDecodeAll(path) : DecodeAll(path);
      const double minutes = seconds / 60;
      per_minute.push_back((ProcessUsage().cpu_seconds - before.cpu_seconds) / minutes);
    }
    floor_ = Median(per_minute);
    std::printf("decoding floor (%s alone):%s median %.3f s of CPU per minute of sound (5 passes)\n",
                ffmpeg_format_ ? "libavcodec" : "libsndfile", ffmpeg_format_ ? " " : "", floor_);
  }

  // The engine into an output that never waits: the whole disc, as fast as
  // it goes.
  void FlatOut() {
    events::SteadyClock clock;
    std::vector<double> per_minute;
    for (int run = 0; run < 5; ++run) {
      const bench::Usage before = ProcessUsage();
      Play(clock, std::make_unique<FlatOutOutput>(), 0, leadout_, 60s);
      const double minutes = leadout_ / 75.0 / 60;
      per_minute.push_back((ProcessUsage().cpu_seconds - before.cpu_seconds) / minutes);
    }
    std::printf("player flat out (no pacing):        median %.3f s of CPU per minute played (5 plays of %.0f s); "
                "%.2fx the floor\n",
                Median(per_minute), leadout_ / 75.0, Median(per_minute) / floor_);
  }

  // The engine in real time, as a listener hears it.
  void RealTime() {
    events::SteadyClock clock;
    const int length = std::min(options_.seconds * 75, leadout_);
    std::vector<double> per_minute, wakeups, reads, sectors_per_read;
    for (int run = 0; run < options_.runs; ++run) {
      // Each run starts somewhere else, and crosses from one file to the next.
      const int from = (run * 17 * 75) % std::max(1, leadout_ - length);
      const long reads_before = drive_->Reads();
      const long sectors_before = drive_->Sectors();
      const bench::Usage before = ProcessUsage();
      const double played = Play(clock, Output(), from, from + length, std::chrono::seconds(options_.seconds + 20));
      const bench::Usage after = ProcessUsage();
      per_minute.push_back((after.cpu_seconds - before.cpu_seconds) / played * 60);
      wakeups.push_back(static_cast<double>(after.wakeups - before.wakeups) / played);
      const long n = drive_->Reads() - reads_before;
      reads.push_back(static_cast<double>(n) / played);
      sectors_per_read.push_back(n ? static_cast<double>(drive_->Sectors() - sectors_before) / n : 0);
    }
    const double median = Median(per_minute);
    std::printf("player in real time (%s output):%s median %.3f s of CPU per minute played (%d plays of %d s); "
                "%.2fx the floor\n",
                options_.pulse ? "pulse" : "null", options_.pulse ? "" : " ", median, options_.runs,
                length / 75, median / floor_);
    std::printf("  drive reads %.1f a second of %.1f sectors each; %.1f wake-ups a second (all threads)\n",
                Median(reads), Median(sectors_per_read), Median(wakeups));
  }

 private:
  std::unique_ptr<audio::AudioOutput> Output() const {
    return options_.pulse ? audio::MakePulseOutput() : audio::MakeNullOutput();
  }

  // Plays [from, to) and returns the seconds it took. The main thread runs
  // the loop as an idle window's would.
  double Play(events::Clock& clock, std::unique_ptr<audio::AudioOutput> output, int from, int to,
              std::chrono::seconds limit) {
    IdleSource idle;
    events::EventLoop loop(clock, &idle);
    auto player = playback::MakeAudioTransport(drive_, std::move(output), loop, std::make_shared<playback::Reaper>());
    bool ended = false;
    player->SetEndHandler([&] { ended = true; });
    const auto started = Clock::now();
    player->Play(units::Sectors{from}, units::Sectors{to});
    while (!ended && Clock::now() - started < limit) loop.Step();
    player.reset();
    if (!ended) throw std::runtime_error("a play did not end in time");
    return std::chrono::duration<double>(Clock::now() - started).count();
  }

  // Seconds of sound in the file.
  static double DecodeAll(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) throw std::runtime_error("cannot open " + path + ": " + sf_strerror(nullptr));
    std::vector<std::int16_t> block(4096 * 2);
    long long frames = 0;
    sf_count_t got = 0;
    while ((got = sf_readf_short(file, block.data(), 4096)) > 0) frames += got;
    sf_close(file);
    return static_cast<double>(frames) / info.samplerate;
  }

  // Seconds of sound in the file, decoded by libavcodec with nothing else.
  static double FfmpegDecodeAll(const std::string& path) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) throw std::runtime_error("cannot open " + path);
    const AVCodec* decoder = nullptr;
    const int stream = avformat_find_stream_info(format, nullptr) < 0
                           ? -1
                           : av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    AVCodecContext* codec = stream < 0 ? nullptr : avcodec_alloc_context3(decoder);
    if (codec == nullptr || avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0 ||
        avcodec_open2(codec, decoder, nullptr) < 0) {
      avcodec_free_context(&codec);
      avformat_close_input(&format);
      throw std::runtime_error("cannot decode " + path);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    long long frames = 0;
    auto receive = [&] {
      while (avcodec_receive_frame(codec, frame) == 0) frames += frame->nb_samples;
    };
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0) receive();
      av_packet_unref(packet);
    }
    avcodec_send_packet(codec, nullptr);
    receive();
    const double seconds = static_cast<double>(frames) / codec->sample_rate;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return seconds;
  }

  Options options_;
  const FfmpegFormat* ffmpeg_format_ = nullptr;
  std::string folder_;
  std::string cue_;
  std::shared_ptr<CountingDrive> drive_;
  int leadout_ = 0;
  double floor_ = 0;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      options.quick = true;
      options.seconds = 20;
      options.runs = 1;
    } else if (arg == "--pulse") {
      options.pulse = true;
    } else if (arg == "--seconds" && i + 1 < argc) {
      options.seconds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--runs" && i + 1 < argc) {
      options.runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--format" && i + 1 < argc) {
      options.format = argv[++i];
    } else {
      throw std::invalid_argument(
          "usage: flac_play_bench [--quick] [--pulse] [--seconds N] [--runs N] "
          "[--format flac|mp3|opus|wavpack|tta|alac]");
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Bench bench(ParseOptions(argc, argv));
    bench.Floor();
    bench.FlatOut();
    bench.RealTime();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "flac_play_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
