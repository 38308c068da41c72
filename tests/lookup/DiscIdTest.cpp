// The disc ID from a table of contents, against the IDs the service's and
// libdiscid's documentation give for their example tables.

#include <gtest/gtest.h>

#include "lookup/DiscId.h"

namespace lookup {
namespace {

using units::Sectors;

// Tracks starting at these sectors (LBA, from the first sector at
// 00:02:00), all audio unless `data` names them, numbered from `first`.
drives::TableOfContents Toc(std::vector<int> starts, int leadout, std::vector<int> data = {}, int first = 1) {
  drives::TableOfContents toc;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    drives::Track track;
    track.number = first + static_cast<int>(i);
    track.start = Sectors{starts[i]};
    track.length = Sectors{(i + 1 < starts.size() ? starts[i + 1] : leadout) - starts[i]};
    track.audio = std::find(data.begin(), data.end(), track.number) == data.end();
    toc.tracks.push_back(track);
  }
  toc.leadout = Sectors{leadout};
  return toc;
}

// The six-track disc of the service's "Disc ID Calculation" page.
const std::vector<int> kSixTracks = {0, 15213, 32164, 46442, 63264, 80339};
constexpr int kSixTracksLeadout = 95312;
constexpr char kSixTracksId[] = "49HHV7Eb8UKF3aQiNmu1GR8vKTY-";

TEST(DiscId, MatchesTheDocumentedExamples) {
  EXPECT_EQ(DiscIdOf(Toc(kSixTracks, kSixTracksLeadout)), kSixTracksId);
  // libdiscid's documented put example: lead-out 2000, tracks at 150 and
  // 1000 counted from the disc's very start.
  EXPECT_EQ(DiscIdOf(Toc({0, 850}, 1850)), "YPv1TJ03f7pu6fgwp1cpr3cVsf0-");
}

TEST(DiscId, AnEnhancedCdCountsItsAudioSessionOnly) {
  // The data session's track starts 11400 sectors after the audio's end.
  std::vector<int> starts = kSixTracks;
  starts.push_back(kSixTracksLeadout + kSessionGapSectors);
  EXPECT_EQ(DiscIdOf(Toc(starts, 250000, {7})), kSixTracksId);
}

TEST(DiscId, MixedModeAndOddTablesOfContents) {
  // A data track first (mixed mode) is part of the one session and counts
  // like any track: only trailing data tracks are left out.
  EXPECT_EQ(DiscIdOf(Toc(kSixTracks, kSixTracksLeadout, {1})), kSixTracksId);
  EXPECT_EQ(DiscIdOf(Toc({0}, 5000, {1})), std::nullopt) << "no audio";
  EXPECT_EQ(DiscIdOf(drives::TableOfContents{}), std::nullopt) << "no tracks";
  EXPECT_EQ(DiscIdOf(Toc({0, 500}, 400)), std::nullopt) << "lead-out before the last track";
}

TEST(DiscId, OnlyTheServicesAlphabetCountsAsAnId) {
  EXPECT_TRUE(IsDiscId(kSixTracksId));
  EXPECT_TRUE(IsDiscId("YPv1TJ03f7pu6fgwp1cpr3cVsf0-"));
  for (const char* bad : {"", "49HHV7Eb8UKF3aQiNmu1GR8vKTY", "../../../../../../etc/passwd",
                          "49HHV7Eb8UKF3aQiNmu1GR8vK/Y-", "49HHV7Eb8UKF3aQiNmu1GR8vKTY-x"})
    EXPECT_FALSE(IsDiscId(bad)) << bad;
}

}  // namespace
}  // namespace lookup
