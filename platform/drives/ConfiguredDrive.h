#pragma once
// The drive the user configured: QUORVANE_CDROM names a cue sheet (a disc
// image) or a device node; when it is unset, libcdio's default drive is used.
// The real program's setup names it as the drive source.

#include <memory>
#include <string>

#include "drives/Drive.h"

namespace drives {

// Throws DriveError NoDrive when QUORVANE_CDROM is unset and the machine has
// no CD drive.
std::shared_ptr<Drive> ConfiguredDrive();

// The drive `name` names as QUORVANE_CDROM would; "" is the system's
// default drive.
std::shared_ptr<Drive> DriveNamed(const std::string& name);

// Whether `path` is taken for a disc image rather than a device: it ends in
// ".cue" (any case) or is an existing regular file.
bool NamesDiscImage(const std::string& path);

}  // namespace drives
