// The device table behind mciSendCommandA: opens CD-audio devices on the
// configured drive, routes each command to its device and traces it.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>

#include "drives/Drive.h"
#include "events/EventLoop.h"
#include "cdaudio/CdAudioDevice.h"
#include "mmsystem/Mci.h"
#include "mci/Devices.h"
#include "setup/Setup.h"

namespace {

std::map<MCIDEVICEID, std::unique_ptr<cdaudio::CdAudioDevice>>& Devices() {
  static std::map<MCIDEVICEID, std::unique_ptr<cdaudio::CdAudioDevice>> devices;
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

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

MCIERROR FromDriveFault(drives::DriveFault fault) {
  switch (fault) {
    case drives::DriveFault::NoDrive: return MCIERR_CANNOT_LOAD_DRIVER;
    case drives::DriveFault::Busy: return MCIERR_MUST_USE_SHAREABLE;
    case drives::DriveFault::NotReady: return MCIERR_DEVICE_NOT_READY;
    case drives::DriveFault::BadImage: return MCIERR_BAD_IMAGE;
    case drives::DriveFault::ReadError:
    case drives::DriveFault::Hardware: return MCIERR_HARDWARE;
  }
  return MCIERR_HARDWARE;
}

std::string Hex(DWORD_PTR value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(value));
  return text;
}

MCIERROR Open(DWORD flags, MCI_OPEN_PARMSA* parms, std::string& said) {
  said = "open";
  if (!(flags & MCI_OPEN_TYPE) || !parms->lpstrDeviceType) return MCIERR_MISSING_PARAMETER;
  const std::string type = Lower(parms->lpstrDeviceType);
  said += " " + type;
  if (type != "cdaudio") return MCIERR_INVALID_DEVICE_NAME;
  if (flags & MCI_OPEN_SHAREABLE) return MCIERR_UNSUPPORTED_FUNCTION;  // never shared
  std::shared_ptr<drives::Drive> drive;
  try {
    drive = platform::OpenSetupDrive();
    if (!drive) throw drives::DriveError(drives::DriveFault::NoDrive, "no CD drive is available");
    if (StillPlaying() && StillPlaying()->DriveName() == drive->Describe()) {
      const MCIDEVICEID id = NextFreeId();
      StillPlaying()->Reattach(id);
      Devices()[id] = std::move(StillPlaying());
      parms->wDeviceID = id;
      said += " = device " + std::to_string(id);
      return 0;
    }
    drive->Claim();
  } catch (const drives::DriveError& error) {
    // The open's error code is all the caller sees; say why here too.
    platform::Warn(std::string("cannot open the CD drive: ") + error.what());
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
  parms->wDeviceID = id;
  said += " = device " + std::to_string(id);
  return 0;
}

template <class Parms>
Parms* Record(DWORD_PTR param) {
  return reinterpret_cast<Parms*>(param);
}

MCIERROR Dispatch(MCIDEVICEID device, UINT command, DWORD flags, DWORD_PTR param,
                  std::string& said) {
  if (command == MCI_OPEN) {
    if (!param) return said = "open", MCIERR_NULL_PARAMETER_BLOCK;
    return Open(flags, Record<MCI_OPEN_PARMSA>(param), said);
  }
  auto it = Devices().find(device);
  cdaudio::CdAudioDevice* target = it == Devices().end() ? nullptr : it->second.get();
  switch (command) {
    case MCI_CLOSE:
      said = "close";
      if (!target) return MCIERR_INVALID_DEVICE_ID;
      if (target->Playing()) DetachPlaying(std::move(it->second));
      Devices().erase(it);
      return 0;
    case MCI_STATUS: {
      auto* parms = Record<MCI_STATUS_PARMS>(param);
      said = "status";
      if (!parms) return MCIERR_NULL_PARAMETER_BLOCK;
      if (!target) {
        said = cdaudio::StatusWords(flags, *parms);
        return MCIERR_INVALID_DEVICE_ID;
      }
      const MCIERROR error = target->Status(flags, *parms, said);
      if (!error) said += " = " + (parms->dwItem == MCI_STATUS_POSITION || parms->dwItem == MCI_STATUS_LENGTH
                                       ? Hex(parms->dwReturn)
                                       : std::to_string(parms->dwReturn));
      return error;
    }
    case MCI_SET: {
      auto* parms = Record<MCI_SET_PARMS>(param);
      said = "set";
      if (!parms) return MCIERR_NULL_PARAMETER_BLOCK;
      if (!target) {
        if (flags & MCI_SET_TIME_FORMAT)
          said = "set time format " + cdaudio::TimeFormatName(parms->dwTimeFormat);
        return MCIERR_INVALID_DEVICE_ID;
      }
      return target->Set(flags, *parms, said);
    }
    case MCI_PLAY: {
      said = "play";
      auto* parms = Record<MCI_PLAY_PARMS>(param);
      if (!target) return MCIERR_INVALID_DEVICE_ID;
      const MCI_PLAY_PARMS none;
      return target->Play(flags, parms ? *parms : none, said);
    }
    case MCI_SEEK: {
      said = "seek";
      auto* parms = Record<MCI_SEEK_PARMS>(param);
      if (!target) return MCIERR_INVALID_DEVICE_ID;
      const MCI_SEEK_PARMS none;
      return target->Seek(flags, parms ? *parms : none, said);
    }
    case MCI_STOP:
    case MCI_PAUSE: {
      said = command == MCI_STOP ? "stop" : "pause";
      if (!target) return MCIERR_INVALID_DEVICE_ID;
      const MCI_GENERIC_PARMS none;
      auto* parms = Record<MCI_GENERIC_PARMS>(param);
      return command == MCI_STOP ? target->Stop(flags, parms ? *parms : none)
                                 : target->Pause(flags, parms ? *parms : none);
    }
    case MCI_INFO: {
      auto* parms = Record<MCI_INFO_PARMSA>(param);
      said = "info";
      if (flags & MCI_INFO_NAME) said += " name";
      if (flags & MCI_INFO_PERFORMER) said += " performer";
      if (parms && (flags & MCI_TRACK)) said += " track " + std::to_string(parms->dwTrack);
      if (!parms) return MCIERR_NULL_PARAMETER_BLOCK;
      if (!target) return MCIERR_INVALID_DEVICE_ID;
      const MCIERROR error = target->Info(flags, *parms);
      if (!error) said += " = \"" + std::string(parms->lpstrReturn) + "\"";
      return error;
    }
    case MCI_GETDEVCAPS: {
      said = "capability";
      auto* parms = Record<MCI_GETDEVCAPS_PARMS>(param);
      if (!parms) return MCIERR_NULL_PARAMETER_BLOCK;
      if (!target) return MCIERR_INVALID_DEVICE_ID;
      const MCIERROR error = target->GetDevCaps(flags, *parms, said);
      if (!error) said += " = " + std::to_string(parms->dwReturn);
      return error;
    }
    default:
      said = "command " + Hex(command);
      return target ? MCIERR_UNRECOGNIZED_COMMAND : MCIERR_INVALID_DEVICE_ID;
  }
}

}  // namespace

void mci::CloseAllDevices() {
  Devices().clear();
  StillPlaying().reset();
}

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT command, DWORD_PTR flags, DWORD_PTR dwParam) {
  std::string said;
  const auto flag_bits = static_cast<DWORD>(flags);
  const MCIERROR error = Dispatch(device, command, flag_bits, dwParam, said);
  if (error) {
    char text[128];
    if (!mciGetErrorStringA(error, text, sizeof text)) std::snprintf(text, sizeof text, "unknown");
    platform::Trace(said + ": error " + std::to_string(error) + " (" + text + ")");
    return error;
  }
  platform::Trace(said);
  // Commands that finish at once notify at once; a play notifies at its end.
  if (command != MCI_PLAY && command != MCI_OPEN && command != MCI_CLOSE && dwParam) {
    auto it = Devices().find(device);
    if (it != Devices().end())
      it->second->NotifyNow(flag_bits, reinterpret_cast<MCI_GENERIC_PARMS*>(dwParam)->dwCallback);
  }
  return 0;
}
