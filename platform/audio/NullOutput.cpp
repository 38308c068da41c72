#include "audio/AudioOutput.h"

namespace audio {
namespace {

// Takes everything at once and keeps nothing; the player paces it.
class NullOutput final : public AudioOutput {
 public:
  void Begin(const std::string&) override {}
  void Write(const std::int16_t*, units::SampleFrames) override {}
  units::SampleFrames LatencyFrames() override { return units::SampleFrames{0}; }
  void Retitle(const std::string&) override {}
  void Drain() override {}
  void End() override {}
  void Abort() override {}
  bool PacesItself() const override { return false; }
  std::string Describe() const override { return "null"; }
};

}  // namespace

std::unique_ptr<AudioOutput> MakeNullOutput() { return std::make_unique<NullOutput>(); }

}  // namespace audio
