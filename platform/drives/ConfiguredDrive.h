#pragma once
// The drive the user named: a cue sheet (a disc image) or a device node; with
// no name, libcdio's default drive. The real program's setup names it as the
// drive source.

#include <memory>
#include <string>

#include "drives/Drive.h"
#include "drives/ImageOptions.h"

namespace drives {

// The drive `name` names; "" is the system's default drive. A disc image
// is read with `options`. Throws DriveError NoDrive for "" when the machine
// has no CD drive.
std::shared_ptr<Drive> DriveNamed(const std::string& name, const ImageOptions& options = {});

// Whether `path` is taken for a disc image rather than a device: it ends in
// ".cue" (any case) or is an existing regular file.
bool NamesDiscImage(const std::string& path);

}  // namespace drives
