#pragma once
// The web services' answers, read as their documentation describes them:
// the MusicBrainz web service's JSON answer to a disc ID lookup
// (GET /ws/2/discid/<id>?inc=recordings+artist-credits&fmt=json). Nothing
// is trusted: every field is checked for its type, texts are cleaned and
// bounded, and anything malformed throws LookupError.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "lookup/DiscTitles.h"

namespace lookup {

// A lookup that could not be made or whose answer makes no sense; the
// message says which, for one warning line.
class LookupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ReleaseTitles {
  std::string release_id;  // the release's MBID, for its cover
  DiscTitles titles;
};

// The release whose medium carries `disc_id` (the first in the answer when
// several do), with its titles; nullopt when none does. Throws LookupError
// for a body that is not the documented JSON.
std::optional<ReleaseTitles> ReadDiscIdAnswer(std::string_view body, const std::string& disc_id);

// Whether `id` has the form of an MBID (a UUID in lower-case hex), so that
// it can go into an address.
bool IsMbid(const std::string& id);

}  // namespace lookup
