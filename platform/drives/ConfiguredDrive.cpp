/*
 * Turns a configured name into a drive object: a disc image for a cue sheet or regular file, a
 * real drive for anything else. An empty name falls back to the device libcdio finds, and only
 * that one is checked for existence here.
 */
#include "drives/ConfiguredDrive.h"

#include <cdio/cdio.h>
#include <cdio/memory.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "drives/CdioDrive.h"
#include "drives/CueImageDrive.h"

namespace drives {

// A .cue suffix in either case decides by itself, so a missing sheet still counts as an image.
bool NamesDiscImage(const std::string& path) {
  if (path.size() >= 4) {
    std::string suffix = path.substr(path.size() - 4);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (suffix == ".cue") return true;
  }
  std::error_code error;
  // A device node is not a regular file; a failed lookup gives false instead of throwing.
  return std::filesystem::is_regular_file(path, error);
}

namespace {

// libcdio's idea of this machine's CD drive, or "" when it has none.
std::string DefaultDevice() {
  char* device = cdio_get_default_device(nullptr);
  if (device == nullptr) return {};
  std::string path = device;
  // libcdio allocated the string, so it is freed once copied.
  cdio_free(device);
  return path;
}

}  // namespace

std::shared_ptr<Drive> DriveNamed(const std::string& name, const ImageOptions& options) {
  if (!name.empty()) {
    if (NamesDiscImage(name)) return std::make_shared<CueImageDrive>(name, options);
    return std::make_shared<CdioDrive>(name);
  }
  std::string device = DefaultDevice();
  std::error_code error;
  if (device.empty() || !std::filesystem::exists(device, error)) {
    throw DriveError(DriveFault::NoDrive,
                     "no CD drive found (set QUORVANE_CDROM to a device or a .cue disc image)");
  }
  return std::make_shared<CdioDrive>(device);
}

}  // namespace drives
