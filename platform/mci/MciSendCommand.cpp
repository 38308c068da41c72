// The device table behind mciSendCommandA: opens CD-audio devices on the
// configured drive, routes each command to its device and traces it.

#include <strings.h>

#include <exception>
#include <map>
#include <memory>

#include "drives/Drive.h"
#include "events/EventLoop.h"
#include "cdaudio/CdAudioDevice.h"
#include "mmsystem/Mci.h"
#include "mci/CommandWords.h"
#include "mci/Devices.h"
#include "setup/Setup.h"

namespace {

using DeviceTable = std::map<MCIDEVICEID, std::unique_ptr<cdaudio::CdAudioDevice>>;

DeviceTable& Devices() {
  static DeviceTable devices;
  return devices;
}

// A device closed while its disc was playing: it plays on until the end, or
// until the same drive is opened again.
std::unique_ptr<cdaudio::CdAudioDevice>& StillPlaying() {
  static std::unique_ptr<cdaudio::CdAudioDevice> device;
  return device;
}

void DetachPlaying(std::unique_ptr<cdaudio::CdAudioDevice> device) {
  StillPlaying() = std::move(device);
  cdaudio::CdAudioDevice* detached = StillPlaying().get();
  detached->Detach([detached] {
    // Freed from the loop, not from inside its own transport.
    events::EventLoop::Instance().Post([detached] {
      if (StillPlaying().get() == detached) StillPlaying().reset();
    });
  });
}

MCIDEVICEID NextFreeId() {
  MCIDEVICEID id = 1;
  while (Devices().count(id)) ++id;
  return id;
}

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

MCIERROR Open(DWORD flags, MCI_OPEN_PARMSA& parms) {
  if (!(flags & MCI_OPEN_TYPE) || !parms.lpstrDeviceType) return MCIERR_MISSING_PARAMETER;
  if (::strcasecmp(parms.lpstrDeviceType, "cdaudio") != 0) return MCIERR_INVALID_DEVICE_NAME;
  if (flags & MCI_OPEN_SHAREABLE) return MCIERR_UNSUPPORTED_FUNCTION;  // never shared
  std::shared_ptr<drives::Drive> drive;
  try {
    drive = platform::OpenSetupDrive();
    if (!drive) throw drives::DriveError(drives::DriveFault::NoDrive, "no CD drive is available");
    if (StillPlaying() && StillPlaying()->DriveName() == drive->Describe()) {
      const MCIDEVICEID id = NextFreeId();
      StillPlaying()->Reattach(id);
      Devices()[id] = std::move(StillPlaying());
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
    Devices()[id] = std::make_unique<cdaudio::CdAudioDevice>(id, drive);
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
MCIERROR Close(DeviceTable::iterator it) {
  if (it->second->Playing()) DetachPlaying(std::move(it->second));
  Devices().erase(it);
  return 0;
}

template <class Parms>
Parms& Record(DWORD_PTR param) {
  return *reinterpret_cast<Parms*>(param);
}

// The record of a command whose record may be left out.
template <class Parms>
const Parms& RecordOrNone(DWORD_PTR param) {
  static const Parms none;
  return param ? Record<Parms>(param) : none;
}

// Sends a command to its device. Whether a command needs its record is the
// command table's to say, and was checked before this is called.
MCIERROR Dispatch(MCIDEVICEID device, UINT command, DWORD flags, DWORD_PTR param) {
  if (command == MCI_OPEN) return Open(flags, Record<MCI_OPEN_PARMSA>(param));
  auto it = Devices().find(device);
  if (it == Devices().end()) return MCIERR_INVALID_DEVICE_ID;
  cdaudio::CdAudioDevice& target = *it->second;
  switch (command) {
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

}  // namespace

void mci::CloseAllDevices() {
  Devices().clear();
  StillPlaying().reset();
}

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT command, DWORD_PTR flags, DWORD_PTR dwParam) {
  const auto flag_bits = static_cast<DWORD>(flags);
  const mci::CommandWords* words = mci::WordsFor(command);
  const MCIERROR error = words && words->needs_record && !dwParam
                             ? MCIERR_NULL_PARAMETER_BLOCK
                             : Dispatch(device, command, flag_bits, dwParam);
  platform::Trace(mci::TraceLine(command, flag_bits, dwParam, error));
  if (error) return error;
  // Commands that finish at once notify at once; a play notifies at its end.
  if (command != MCI_PLAY && command != MCI_OPEN && command != MCI_CLOSE && dwParam) {
    auto it = Devices().find(device);
    if (it != Devices().end())
      it->second->NotifyNow(flag_bits, reinterpret_cast<MCI_GENERIC_PARMS*>(dwParam)->dwCallback);
  }
  return 0;
}
