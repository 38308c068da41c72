#pragma once
// Titles and performers from a disc's CD-Text, as libcdio decodes it from
// the disc's lead-in: the first language block; track 0 is the disc.

#include "drives/Drive.h"

typedef struct cdtext_s cdtext_t;

namespace drives {

// Fills the disc's and each track's text in `toc` from `text`, each made
// safe by CleanDiscText. Null (a disc without CD-Text, the usual case, or a
// drive that cannot read it) leaves them empty.
void ApplyCdText(cdtext_t* text, TableOfContents& toc);

}  // namespace drives
