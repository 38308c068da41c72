// Sector and sample frame counts: the two kinds never mix, and the named
// conversions give the right counts at the edges. Most checks are made by
// the compiler; the test cases show the same at run time, and how a count
// prints in a failure message.

#include <gtest/gtest.h>

#include <sstream>
#include <type_traits>

#include "units/Units.h"

namespace {

using namespace std::chrono_literals;
using namespace units::literals;
using units::SampleFrames;
using units::Sectors;

// Neither kind converts to or from a plain number, nor into the other.
static_assert(!std::is_convertible_v<int, Sectors>);
static_assert(!std::is_convertible_v<Sectors, int>);
static_assert(!std::is_convertible_v<long long, SampleFrames>);
static_assert(!std::is_convertible_v<SampleFrames, long long>);
static_assert(!std::is_convertible_v<Sectors, SampleFrames>);
static_assert(!std::is_convertible_v<SampleFrames, Sectors>);
static_assert(!std::is_constructible_v<Sectors, SampleFrames>);
static_assert(!std::is_constructible_v<SampleFrames, Sectors>);
static_assert(!std::is_assignable_v<Sectors&, int>);

// Arithmetic and comparison only within a kind. (A requires-expression
// checks only inside a template, hence the concepts.)
template <typename A, typename B>
concept Addable = requires(A a, B b) { a + b; };
template <typename A, typename B>
concept Subtractable = requires(A a, B b) { a - b; };
template <typename A, typename B>
concept Comparable = requires(A a, B b) { a < b; };
template <typename A, typename B>
concept EqualityComparable = requires(A a, B b) { a == b; };
template <typename A, typename B>
concept AddAssignable = requires(A a, B b) { a += b; };
template <typename A, typename B>
concept Multipliable = requires(A a, B b) { a * b; };
template <typename A>
concept FullCount = requires(A a, A b) { a + b; a - b; a < b; a == b; a * 2; 2 * a; a / 2; a / b; };

static_assert(!Addable<Sectors, SampleFrames> && !Addable<SampleFrames, Sectors>);
static_assert(!Subtractable<SampleFrames, Sectors>);
static_assert(!Comparable<Sectors, SampleFrames>);
static_assert(!EqualityComparable<Sectors, SampleFrames>);
static_assert(!AddAssignable<SampleFrames, Sectors>);
static_assert(!Addable<Sectors, int> && !EqualityComparable<Sectors, int>);
static_assert(!Multipliable<Sectors, Sectors>);
static_assert(FullCount<Sectors> && FullCount<SampleFrames>);
static_assert(Addable<Sectors, Sectors> && Comparable<SampleFrames, SampleFrames>);

// Zero cost: a count is its integer.
static_assert(sizeof(Sectors) == sizeof(int));
static_assert(sizeof(SampleFrames) == sizeof(std::int64_t));
static_assert(std::is_trivially_copyable_v<Sectors> && std::is_trivially_copyable_v<SampleFrames>);

// The conversions, at the edges.
static_assert(units::kSampleFramesPerSector == 588);
static_assert(units::FirstFrameOf(0_sectors) == 0_frames);
static_assert(units::FirstFrameOf(1_sectors) == 588_frames);
static_assert(units::FirstFrameOf(Sectors{-1}) == SampleFrames{-588});
static_assert(units::SectorOf(0_frames) == 0_sectors);
static_assert(units::SectorOf(587_frames) == 0_sectors);
static_assert(units::SectorOf(588_frames) == 1_sectors);
static_assert(units::SectorOf(SampleFrames{-1}) == Sectors{-1});  // the sector before the first
static_assert(units::SectorsToHold(0_frames) == 0_sectors);
static_assert(units::SectorsToHold(1_frames) == 1_sectors);
static_assert(units::SectorsToHold(588_frames) == 1_sectors);
static_assert(units::SectorsToHold(589_frames) == 2_sectors);
// A whole disc: 80 minutes of sample frames do not overflow.
static_assert(units::FirstFrameOf(Sectors{80 * 60 * 75}) == SampleFrames{80LL * 60 * 44100});

static_assert(units::DurationOf(75_sectors) == 1s);
static_assert(units::DurationOf(1_sectors) == 13334us);  // 13.33 ms, rounded up
static_assert(units::DurationOf(44100_frames) == 1s);
static_assert(units::DurationOf(1_frames) == 23us);  // 22.68 us, rounded up
static_assert(units::SectorOf(units::FramesIn(13333us)) == 0_sectors);
static_assert(units::SectorOf(units::FramesIn(13334us)) == 1_sectors);
static_assert(units::FramesIn(1s) == 44100_frames);
static_assert(units::FramesIn(22us) == 0_frames);
static_assert(units::FramesIn(23us) == 1_frames);

TEST(Units, ADurationAndTheCountInItAgreeAtEverySector) {
  for (int n = 0; n < 2 * units::kSectorsPerSecond; ++n) {
    const Sectors sectors{n};
    EXPECT_EQ(units::SectorOf(units::FramesIn(units::DurationOf(sectors))), sectors) << n;
    EXPECT_EQ(units::SectorOf(units::FramesIn(units::DurationOf(sectors) - 1us)), n == 0 ? Sectors{-1} : Sectors{n - 1})
        << n;
    const SampleFrames first = units::FirstFrameOf(sectors);
    EXPECT_EQ(units::FramesIn(units::DurationOf(first)), first) << n;
    EXPECT_EQ(units::SectorOf(first + SampleFrames{587}), sectors) << n;
    EXPECT_EQ(units::SectorsToHold(first + 1_frames), sectors + 1_sectors) << n;
  }
}

TEST(Units, ACountPrintsAsItsNumber) {
  std::ostringstream out;
  out << 75_sectors << ' ' << SampleFrames{-588};
  EXPECT_EQ(out.str(), "75 -588");
}

}  // namespace
