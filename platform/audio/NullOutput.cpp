#include "audio/AudioOutput.h"

namespace audio {
namespace {

// Takes everything at once and keeps nothing; the player paces it.
class NullOutput final : public AudioOutput {
 public:
  void Write(const std::int16_t*, std::size_t) override {}
  std::size_t LatencyFrames() override { return 0; }
  void Flush() override {}
  void Drain() override {}
  bool PacesItself() const override { return false; }
  std::string Describe() const override { return "null"; }
};

}  // namespace

std::unique_ptr<AudioOutput> MakeNullOutput() { return std::make_unique<NullOutput>(); }

}  // namespace audio
