#pragma once
// Titles looked up by the disc's identifier, for the desktop: the CD-audio
// device asks when it reads a disc, and hears back on the UI thread. The
// setup names the lookup in use, or none (lookups are off: nothing is
// asked, no socket is opened).

#include <functional>
#include <memory>

#include "drives/Drive.h"
#include "lookup/DiscTitles.h"

namespace lookup {

class TitleLookup {
 public:
  using Found = std::function<void(const DiscTitles&)>;
  virtual ~TitleLookup() = default;

  // Starts finding `toc`'s titles and returns at once. `found` runs on the
  // UI thread's loop each time more is known (the titles, then the cover),
  // for as long as the returned ticket is held; dropping it ends the
  // lookup's interest in the disc. A disc that is unknown, or whose lookup
  // fails, never calls `found` (a failure is one warning line).
  virtual std::shared_ptr<void> Find(const drives::TableOfContents& toc, Found found) = 0;
};

}  // namespace lookup
