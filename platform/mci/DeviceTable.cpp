/*
 * Turns device commands into calls on CD-audio devices, which it keeps in a map by id. An open
 * checks the request, gets a drive, then either takes back the device still playing on that drive
 * or claims the drive and builds a new device. Other commands find their device by id and are
 * passed to it. A device closed in mid-play moves from the map to a single side slot, which is
 * emptied from the event loop once the play ends.
 */
#include "mci/DeviceTable.h"

#include <strings.h>

#include <exception>
#include <stdexcept>

#include "audio/AudioOutput.h"
#include "cdaudio/CdAudioDevice.h"
#include "drives/Drive.h"
#include "events/EventLoop.h"
#include "mci/Records.h"
#include "mmsystem/Notify.h"

namespace mci {
namespace {

// Several faults share a code: NoPermission, ReadError and Hardware all come back as
// MCIERR_HARDWARE, so the reported cause and text carry the finer reason.
MCIERROR FromDriveFault(drives::DriveFault fault) {
  switch (fault) {
    case drives::DriveFault::NoDrive:
    case drives::DriveFault::NotADrive: return MCIERR_CANNOT_LOAD_DRIVER;
    case drives::DriveFault::NoPermission: return MCIERR_HARDWARE;
    case drives::DriveFault::Busy: return MCIERR_MUST_USE_SHAREABLE;
    case drives::DriveFault::NotReady: return MCIERR_DEVICE_NOT_READY;
    case drives::DriveFault::BadImage: return MCIERR_BAD_IMAGE;
    case drives::DriveFault::ReadError:
    case drives::DriveFault::Hardware: return MCIERR_HARDWARE;
  }
  // Reached only by a value outside the listed faults; the switch has no default, so compilers can
  // warn when a new fault is left out.
  return MCIERR_HARDWARE;
}

// Why an open failed, for the notice beside the warning line.
platform::FailureCause CauseOf(drives::DriveFault fault) {
  switch (fault) {
    case drives::DriveFault::NoPermission: return platform::FailureCause::DriveNoPermission;
    case drives::DriveFault::NoDrive: return platform::FailureCause::NoDrive;
    case drives::DriveFault::NotADrive: return platform::FailureCause::NotADrive;
    case drives::DriveFault::Busy: return platform::FailureCause::DriveBusy;
    case drives::DriveFault::BadImage: return platform::FailureCause::BadDiscImage;
    case drives::DriveFault::NotReady:
    case drives::DriveFault::ReadError:
    case drives::DriveFault::Hardware: break;
  }
  return platform::FailureCause::DriveFailed;
}

// Runs in the constructor's initializer list, so an incomplete set throws before any member is
// built.
const DeviceBackends& Checked(const DeviceBackends& backends) {
  if (!backends.drive) throw std::logic_error("the device table names no drive");
  if (!backends.audio) throw std::logic_error("the device table names no audio output");
  if (!backends.transport) throw std::logic_error("the device table names no transport");
  return backends;
}

}  // namespace

DeviceTable::DeviceTable(DeviceBackends backends, events::EventLoop& loop)
    : backends_(Checked(backends)), loop_(loop), notify_(std::make_shared<mmsystem::NotifyWindows>(loop)) {}

DeviceTable::~DeviceTable() { CloseAll(); }

// Destroys the devices directly instead of going through Close, so one that is playing is not
// detached to play on.
void DeviceTable::CloseAll() {
  open_.clear();
  still_playing_.reset();
}

HWND DeviceTable::RegisterNotifyWindow(NotifyReceiver receiver) { return notify_->Register(std::move(receiver)); }

void DeviceTable::UnregisterNotifyWindow(HWND window) { notify_->Unregister(window); }

// Gives the lowest id not in use, starting at 1: with 1 and 3 open the next is 2. Ids of closed
// devices are therefore used again.
MCIDEVICEID DeviceTable::NextFreeId() const {
  MCIDEVICEID id = 1;
  while (open_.count(id)) ++id;
  return id;
}

void DeviceTable::DetachPlaying(std::unique_ptr<cdaudio::CdAudioDevice> device) {
  // There is room for one detached device: this assignment destroys an earlier one still held
  // here.
  still_playing_ = std::move(device);
  cdaudio::CdAudioDevice* detached = still_playing_.get();
  detached->Detach([this, detached, alive = std::weak_ptr<bool>(alive_)] {
    // Freed from the loop, not from inside its own transport.
    loop_.Post([this, detached, alive] {
      // The liveness test must come first, since it guards the use of this. The pointer test then
      // skips a device that was reattached or replaced before the task ran.
      if (alive.lock() && still_playing_.get() == detached) still_playing_.reset();
    });
  });
}

MCIERROR DeviceTable::Open(DWORD flags, MCI_OPEN_PARMSA& parms) {
  if (!(flags & MCI_OPEN_TYPE) || !parms.lpstrDeviceType) return MCIERR_MISSING_PARAMETER;
  if (::strcasecmp(parms.lpstrDeviceType, "cdaudio") != 0) return MCIERR_INVALID_DEVICE_NAME;
  if (flags & MCI_OPEN_SHAREABLE) return MCIERR_UNSUPPORTED_FUNCTION;  // never shared
  std::shared_ptr<drives::Drive> drive;
  try {
    drive = backends_.drive();
    if (!drive) throw drives::DriveError(drives::DriveFault::NoDrive, "no CD drive is available");
    // Taking the playing device back returns before Claim and builds no new transport; the device
    // just gets a new id.
    if (still_playing_ && still_playing_->DriveName() == drive->Describe()) {
      const MCIDEVICEID id = NextFreeId();
      still_playing_->Reattach(id);
      // The move leaves still_playing_ null, so a removal task already posted for this device no
      // longer matches it.
      open_[id] = std::move(still_playing_);
      parms.wDeviceID = id;
      return 0;
    }
    drive->Claim();
  } catch (const drives::DriveError& error) {
    // The open's error code is all the caller sees; say why here too.
    platform::ReportFailure(CauseOf(error.Fault()), std::string("cannot open the CD drive: ") + error.what());
    return FromDriveFault(error.Fault());
  }
  const MCIDEVICEID id = NextFreeId();
  try {
    auto transport = backends_.transport(drive, backends_.audio());
    open_[id] = std::make_unique<cdaudio::CdAudioDevice>(id, drive, std::move(transport), backends_.title_lookup,
                                                         *notify_);
  } catch (const std::exception& error) {
    // The device could not be set up (its sound output, say): the drive is
    // free again for the next open. No entry was made: the device is built
    // before the map is touched.
    drive->Release();
    platform::Warn(std::string("cannot open the CD drive: ") + error.what());
    return MCIERR_HARDWARE;
  }
  parms.wDeviceID = id;
  return 0;
}

// A device closed while playing keeps playing, detached from its id.
MCIERROR DeviceTable::Close(Devices::iterator it) {
  // The move leaves a null entry in the map, which the erase below removes at once. A device that
  // is not playing is destroyed by that erase.
  if (it->second->Playing()) DetachPlaying(std::move(it->second));
  open_.erase(it);
  return 0;
}

// Whether a command needs its record is the command table's to say, and was
// checked before this is called.
MCIERROR DeviceTable::Send(MCIDEVICEID device, UINT command, DWORD flags, DWORD_PTR param) {
  // Handled before the lookup because an open has no device yet; the id passed with it is ignored.
  if (command == MCI_OPEN) return Open(flags, Record<MCI_OPEN_PARMSA>(param));
  auto it = open_.find(device);
  if (it == open_.end()) return MCIERR_INVALID_DEVICE_ID;
  cdaudio::CdAudioDevice& target = *it->second;
  switch (command) {
    // Close may destroy the device, so target must not be used after it.
    case MCI_CLOSE: return Close(it);
    case MCI_STATUS: return target.Status(flags, Record<MCI_STATUS_PARMS>(param));
    case MCI_SET: return target.Set(flags, Record<MCI_SET_PARMS>(param));
    case MCI_PLAY: return target.Play(flags, RecordOrNone<MCI_PLAY_PARMS>(param));
    case MCI_SEEK: return target.Seek(flags, RecordOrNone<MCI_SEEK_PARMS>(param));
    case MCI_STOP: return target.Stop(flags, RecordOrNone<MCI_GENERIC_PARMS>(param));
    case MCI_PAUSE: return target.Pause(flags, RecordOrNone<MCI_GENERIC_PARMS>(param));
    case MCI_GETDEVCAPS: return target.GetDevCaps(flags, Record<MCI_GETDEVCAPS_PARMS>(param));
    case MCI_INFO: return target.Info(flags, Record<MCI_INFO_PARMSA>(param));
    default: return MCIERR_UNRECOGNIZED_COMMAND;
  }
}

void DeviceTable::NotifyNow(MCIDEVICEID device, DWORD flags, DWORD_PTR param) {
  auto it = open_.find(device);
  // Reads param without a null test, so the caller must pass a record. An id no longer open is
  // ignored.
  if (it != open_.end()) it->second->NotifyNow(flags, reinterpret_cast<MCI_GENERIC_PARMS*>(param)->dwCallback);
}

}  // namespace mci
