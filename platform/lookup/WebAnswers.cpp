/*
 * Reads the JSON answer to a disc ID lookup and picks the titles of the first medium that lists
 * the disc. The walk goes through releases and their media, then gathers album, artist and tracks
 * from the matching pair. Field access separates two cases: an absent or null member is simply not
 * given, while one of the wrong type makes the whole answer malformed. The walk ends at the match,
 * so releases after it are not checked.
 */
#include "lookup/WebAnswers.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "drives/DiscText.h"

namespace lookup {
namespace {

using nlohmann::json;

[[noreturn]] void Malformed(const std::string& what) {
  throw LookupError("the disc's answer is malformed: " + what);
}

// `object[key]` when `object` has it; null when it has not. Throws when it
// is there with another type than `want`.
const json* Member(const json& object, const char* key, json::value_t want) {
  const auto at = object.find(key);
  if (at == object.end() || at->is_null()) return nullptr;
  // The type has to match exactly. The parser stores 5 as unsigned and -5 as signed, so whole
  // numbers are not fetched this way; Position uses is_number_integer(), which accepts both.
  if (at->type() != want) Malformed(std::string("\"") + key + "\" is not a " + json(want).type_name());
  // Points into the parsed document and is valid only as long as that lives.
  return &*at;
}

const json& Required(const json& object, const char* key, json::value_t want) {
  const json* member = Member(object, key, want);
  if (!member) Malformed(std::string("no \"") + key + "\"");
  return *member;
}

std::string Text(const json& object, const char* key) {
  const json* member = Member(object, key, json::value_t::string);
  return member ? drives::CleanDiscText(member->get_ref<const std::string&>()) : std::string();
}

// An artist credit as it is written: each name followed by its join phrase.
std::string Credit(const json& object) {
  const json* credits = Member(object, "artist-credit", json::value_t::array);
  if (!credits) return "";
  std::string written;
  // Names "A" and "B", the first with join phrase " feat. ", give "A feat. B". Either part may be
  // missing.
  for (const json& credit : *credits) {
    if (!credit.is_object()) Malformed("an artist credit is not an object");
    const json* name = Member(credit, "name", json::value_t::string);
    const json* join = Member(credit, "joinphrase", json::value_t::string);
    if (name) written += name->get_ref<const std::string&>();
    if (join) written += join->get_ref<const std::string&>();
    // Ends the joining once past the limit, so an endless credit is not built up in full before it
    // is cleaned.
    if (written.size() > drives::kMaxDiscTextBytes) break;
  }
  return drives::CleanDiscText(written);
}

bool CarriesDisc(const json& medium, const std::string& disc_id) {
  // A medium can list several disc IDs, one for each known table of contents, and any of them may
  // be the match.
  const json* discs = Member(medium, "discs", json::value_t::array);
  if (!discs) return false;
  return std::any_of(discs->begin(), discs->end(), [&](const json& disc) {
    if (!disc.is_object()) Malformed("a disc is not an object");
    const json* id = Member(disc, "id", json::value_t::string);
    return id && *id == disc_id;
  });
}

// A track's number on the disc: its position on the medium.
int Position(const json& track) {
  const auto at = track.find("position");
  // Unlike a title, a position cannot be left out: without it the title could not be matched to a
  // track on the disc.
  if (at == track.end() || !at->is_number_integer()) Malformed("a track has no position");
  const auto position = at->get<long long>();
  // Tested before the narrowing cast. 0 is allowed, 100 is not.
  if (position < 0 || position > 99) Malformed("a track's position is out of range");
  return static_cast<int>(position);
}

DiscTitles TitlesOf(const json& release, const json& medium) {
  DiscTitles titles;
  titles.album = Text(release, "title");
  titles.artist = Credit(release);
  if (const json* tracks = Member(medium, "tracks", json::value_t::array)) {
    for (const json& track : *tracks) {
      if (!track.is_object()) Malformed("a track is not an object");
      TrackTitle entry{Position(track), Text(track, "title"), Credit(track)};
      // A track without a title of its own takes that of its recording; if that is missing too,
      // the title stays empty.
      if (entry.title.empty())
        if (const json* recording = Member(track, "recording", json::value_t::object))
          entry.title = Text(*recording, "title");
      // Asked before the entry is added, so it can only match an earlier track.
      if (titles.Track(entry.number)) Malformed("two tracks at one position");
      titles.tracks.push_back(std::move(entry));
    }
  }
  return titles;
}

}  // namespace

std::optional<ReleaseTitles> ReadDiscIdAnswer(std::string_view body, const std::string& disc_id) {
  const json answer = json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
  if (answer.is_discarded()) Malformed("not JSON");
  if (!answer.is_object()) Malformed("not an object");
  const json* releases = Member(answer, "releases", json::value_t::array);
  // An answer without releases counts as an unknown disc, not as an error.
  if (!releases) return std::nullopt;
  for (const json& release : *releases) {
    if (!release.is_object()) Malformed("a release is not an object");
    const json* media = Member(release, "media", json::value_t::array);
    if (!media) continue;
    for (const json& medium : *media) {
      if (!medium.is_object()) Malformed("a medium is not an object");
      if (!CarriesDisc(medium, disc_id)) continue;
      // The release ID is demanded only of the matching release, since the cover request is built
      // from it.
      const std::string& id = Required(release, "id", json::value_t::string).get_ref<const std::string&>();
      if (!IsMbid(id)) Malformed("a release's id is not an MBID");
      return ReleaseTitles{id, TitlesOf(release, medium)};
    }
  }
  return std::nullopt;
}

bool IsMbid(const std::string& id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    // The groups are 8, 4, 4, 4 and 12 digits long, which puts the dashes at 8, 13, 18 and 23: 32
    // digits and 4 dashes make the 36 characters. Upper-case hex is refused.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace lookup
