// The provider the platform asks for a drive whenever the CD-audio device is
// opened. Until one is installed, the drive named by QUORVANE_CDROM is used.

#include <mutex>

#include "drives/ConfiguredDrive.h"
#include "drives/Drive.h"

namespace drives {
namespace {

std::mutex provider_mutex;
DriveProvider& InstalledProvider() {
  static DriveProvider provider;
  return provider;
}

}  // namespace

void SetDriveProvider(DriveProvider provider) {
  std::lock_guard lock(provider_mutex);
  InstalledProvider() = std::move(provider);
}

std::shared_ptr<Drive> OpenDrive() {
  DriveProvider provider;
  {
    std::lock_guard lock(provider_mutex);
    provider = InstalledProvider();
  }
  // Called outside the lock: a provider may itself install another one.
  std::shared_ptr<Drive> drive = provider ? provider() : ConfiguredDrive();
  if (!drive) throw DriveError(DriveFault::NoDrive, "no CD drive is available");
  return drive;
}

}  // namespace drives
