#include "lookup/DiscId.h"

#include <discid/discid.h>

#include <algorithm>
#include <memory>

namespace lookup {

std::optional<std::string> DiscIdOf(const drives::TableOfContents& toc) {
  const auto& tracks = toc.tracks;
  // The audio session: from the first track up to the last audio track
  // before any trailing data tracks. A data track first (mixed mode) is
  // part of the one session and counts.
  std::size_t last = tracks.size();
  while (last > 0 && !tracks[last - 1].audio) --last;
  if (last == 0) return std::nullopt;
  units::Sectors end = toc.leadout;
  if (last < tracks.size()) end = tracks[last].start - units::Sectors{kSessionGapSectors};

  const int first_number = tracks.front().number;
  const int last_number = tracks[last - 1].number;
  if (first_number < 1 || last_number > 99 || last_number - first_number + 1 != static_cast<int>(last))
    return std::nullopt;
  // libdiscid wants addresses from the disc's very start (LBA + 150), the
  // lead-out first, in an array of 100.
  int offsets[100] = {};
  offsets[0] = end.value() + drives::kLeadInSectors;
  for (std::size_t i = 0; i < last; ++i)
    offsets[first_number + i] = tracks[i].start.value() + drives::kLeadInSectors;

  std::unique_ptr<DiscId, void (*)(DiscId*)> disc(discid_new(), discid_free);
  if (!disc || !discid_put(disc.get(), first_number, last_number, offsets)) return std::nullopt;
  return std::string(discid_get_id(disc.get()));
}

bool IsDiscId(const std::string& id) {
  return id.size() == 28 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-';
         });
}

}  // namespace lookup
