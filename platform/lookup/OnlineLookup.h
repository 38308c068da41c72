#pragma once
// The lookup of the MusicBrainz web service and the Cover Art Archive, on a
// worker thread of its own, answered from the cache when it can. Only the
// disc ID is sent. At most one request a second, each with a deadline and a
// cap on its answer; a busy service's Retry-After is honoured.

#include <chrono>
#include <memory>
#include <string>

#include "lookup/TitleLookup.h"

namespace events { class EventLoop; }

namespace lookup {

struct LookupSettings {
  std::string musicbrainz_url = "https://musicbrainz.org";
  std::string coverart_url = "https://coverartarchive.org";
  std::string cache_folder;  // absolute
  std::string user_agent;    // the player, its version and a contact
  std::chrono::milliseconds timeout{5000};         // per request
  std::chrono::milliseconds min_interval{1000};    // between two requests
  // The longest a busy service's Retry-After holds the next request back.
  std::chrono::seconds longest_hold{600};
};

// Results are posted to `loop`. The lookup's thread ends with it: a request
// in flight is dropped at once.
std::shared_ptr<TitleLookup> MakeOnlineLookup(LookupSettings settings, events::EventLoop& loop);

}  // namespace lookup
