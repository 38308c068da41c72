#pragma once
// What a lookup found about a disc: the album, its artist, each track's
// title and artist, and where its front cover lies. Every text is clean
// (drives::CleanDiscText); an empty one is unknown.

#include <string>
#include <vector>

namespace lookup {

struct TrackTitle {
  int number = 0;  // the track's number on the disc
  std::string title;
  std::string artist;
  bool operator==(const TrackTitle&) const = default;
};

struct DiscTitles {
  std::string album;
  std::string artist;
  std::vector<TrackTitle> tracks;  // in disc order; a track may be missing
  std::string cover_url;           // file:// address of the cached cover, or empty
  bool operator==(const DiscTitles&) const = default;

  // The entry for track `number`, or null.
  const TrackTitle* Track(int number) const {
    for (const TrackTitle& track : tracks)
      if (track.number == number) return &track;
    return nullptr;
  }
};

}  // namespace lookup
