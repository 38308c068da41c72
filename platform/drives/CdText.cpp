#include "drives/CdText.h"

#include <cdio/cdtext.h>

namespace drives {
namespace {

DiscText TextOf(const cdtext_t* text, int track) {
  const auto field = [&](cdtext_field_t which) {
    const char* value = cdtext_get_const(text, which, static_cast<track_t>(track));
    return value ? CleanDiscText(value) : std::string();
  };
  return {field(CDTEXT_FIELD_TITLE), field(CDTEXT_FIELD_PERFORMER)};
}

}  // namespace

void ApplyCdText(cdtext_t* text, TableOfContents& toc) {
  if (!text) return;
  // A disc may carry its text in several languages; the first block is the
  // one the disc's maker put first.
  if (!cdtext_set_language_index(text, 0)) return;
  toc.text = TextOf(text, 0);
  for (Track& track : toc.tracks) {
    if (track.number >= 1 && track.number <= 99) track.text = TextOf(text, track.number);
  }
}

}  // namespace drives
