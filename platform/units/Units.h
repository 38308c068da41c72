#pragma once
// The two counts a disc's sound is measured in, as types of their own so the
// one cannot be passed where the other is meant:
//   - Sectors: 1/75 s of the disc, 2352 bytes, 588 sample frames. A position
//     on the disc is a sector count from the disc's first sector (the one at
//     00:02:00, LBA 0).
//   - SampleFrames: one stereo sample pair, 1/44,100 s. A position in a play
//     is a sample frame count from the disc's first sector too.
// Counts may be negative (a difference, or a sector before the first);
// turning one kind into the other is always a named function below, and
// rounds down (toward minus infinity) unless its name says otherwise.
// Each count is a plain integer at run time.

#include <chrono>
#include <compare>
#include <cstdint>
#include <ostream>

namespace units {

template <typename Tag, typename Rep>
class Count {
 public:
  using rep = Rep;

  constexpr Count() = default;
  constexpr explicit Count(Rep value) : value_(value) {}
  constexpr Rep value() const { return value_; }

  constexpr Count operator+(Count other) const { return Count(value_ + other.value_); }
  constexpr Count operator-(Count other) const { return Count(value_ - other.value_); }
  constexpr Count operator-() const { return Count(-value_); }
  constexpr Count& operator+=(Count other) { value_ += other.value_; return *this; }
  constexpr Count& operator-=(Count other) { value_ -= other.value_; return *this; }
  constexpr Count& operator++() { ++value_; return *this; }
  constexpr Count& operator--() { --value_; return *this; }
  constexpr Count operator*(Rep times) const { return Count(value_ * times); }
  friend constexpr Count operator*(Rep times, Count count) { return count * times; }
  constexpr Count operator/(Rep parts) const { return Count(value_ / parts); }
  // How many whole `part`s fit into this count (a plain number).
  constexpr Rep operator/(Count part) const { return value_ / part.value_; }

  constexpr auto operator<=>(const Count&) const = default;

  friend std::ostream& operator<<(std::ostream& out, Count count) { return out << count.value_; }

 private:
  Rep value_ = 0;
};

using Sectors = Count<struct SectorTag, int>;  // a disc holds under 450,000
using SampleFrames = Count<struct SampleFrameTag, std::int64_t>;

constexpr int kSectorsPerSecond = 75;
constexpr int kSampleFramesPerSecond = 44100;
constexpr int kSampleFramesPerSector = kSampleFramesPerSecond / kSectorsPerSecond;
static_assert(kSampleFramesPerSector * kSectorsPerSecond == kSampleFramesPerSecond);

namespace detail {
constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }
constexpr std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }
}  // namespace detail

// The first sample frame of `sector`.
constexpr SampleFrames FirstFrameOf(Sectors sector) {
  return SampleFrames(std::int64_t{sector.value()} * kSampleFramesPerSector);
}
// The sector that holds `frame`.
constexpr Sectors SectorOf(SampleFrames frame) {
  return Sectors(static_cast<int>(detail::FloorDiv(frame.value(), kSampleFramesPerSector)));
}
// How many sectors it takes to hold `frames`.
constexpr Sectors SectorsToHold(SampleFrames frames) {
  return Sectors(static_cast<int>(detail::CeilDiv(frames.value(), kSampleFramesPerSector)));
}

// Time on the clock. A duration is rounded up, so a deadline made from it
// never falls before the count has passed; the count of a time, down.
using Micros = std::chrono::microseconds;
constexpr Micros DurationOf(SampleFrames frames) {
  return Micros(detail::CeilDiv(frames.value() * 1000000, kSampleFramesPerSecond));
}
constexpr Micros DurationOf(Sectors sectors) {
  return Micros(detail::CeilDiv(std::int64_t{sectors.value()} * 1000000, kSectorsPerSecond));
}
constexpr SampleFrames FramesIn(Micros elapsed) {
  return SampleFrames(detail::FloorDiv(elapsed.count() * kSampleFramesPerSecond, 1000000));
}

// Literals for tests and tables: 75_sectors, 588_frames.
namespace literals {
constexpr Sectors operator""_sectors(unsigned long long n) { return Sectors(static_cast<int>(n)); }
constexpr SampleFrames operator""_frames(unsigned long long n) { return SampleFrames(static_cast<std::int64_t>(n)); }
}  // namespace literals

}  // namespace units
