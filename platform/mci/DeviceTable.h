#pragma once
// The CD-audio devices open through mciSendCommandA, the one closed while its
// disc plays on, and the windows their notifications go to. Whoever builds
// the setup builds its table from what a device is made of; the table dies
// with the setup and closes whatever is still open.

#include <map>
#include <memory>

#include "mmsystem/Mci.h"
#include "setup/Setup.h"

namespace cdaudio { class CdAudioDevice; }
namespace events { class EventLoop; }
namespace lookup { class TitleLookup; }
namespace mmsystem { class NotifyWindows; }

namespace mci {

// What an opened CD-audio device is made of.
struct DeviceBackends {
  // The drive an open gets; throws drives::DriveError.
  platform::DriveSource drive;
  // Where an opened device's sound goes; throws audio::AudioError.
  platform::OutputSource audio;
  // How an opened device plays its drive into its output.
  platform::TransportSource transport;
  // Looks a disc's titles up by its identifier when the device reads it, or
  // null: lookups are off, and nothing is asked of any server.
  std::shared_ptr<lookup::TitleLookup> title_lookup;
};

class DeviceTable {
 public:
  // Throws std::logic_error naming the drive, audio output or transport
  // when `backends` leaves it out. Notifications and the end of a play
  // closed while playing are delivered on `loop`, which outlives the table.
  DeviceTable(DeviceBackends backends, events::EventLoop& loop);
  ~DeviceTable();  // closes every device, playing or not
  DeviceTable(const DeviceTable&) = delete;
  DeviceTable& operator=(const DeviceTable&) = delete;

  // One command to its device (or an open), and the notification of one
  // that finished at once.
  MCIERROR Send(MCIDEVICEID device, UINT command, DWORD flags, DWORD_PTR param);
  void NotifyNow(MCIDEVICEID device, DWORD flags, DWORD_PTR param);

  HWND RegisterNotifyWindow(NotifyReceiver receiver);
  void UnregisterNotifyWindow(HWND window);

  // Closes every device, playing or not.
  void CloseAll();

 private:
  using Devices = std::map<MCIDEVICEID, std::unique_ptr<cdaudio::CdAudioDevice>>;
  MCIERROR Open(DWORD flags, MCI_OPEN_PARMSA& parms);
  MCIERROR Close(Devices::iterator it);
  void DetachPlaying(std::unique_ptr<cdaudio::CdAudioDevice> device);
  MCIDEVICEID NextFreeId() const;

  const DeviceBackends backends_;
  events::EventLoop& loop_;
  const std::shared_ptr<mmsystem::NotifyWindows> notify_;
  Devices open_;
  // A device closed while its disc was playing: it plays on until the end,
  // or until the same drive is opened again.
  std::unique_ptr<cdaudio::CdAudioDevice> still_playing_;
  // Tasks posted to the loop run only while the table lives.
  const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Closes every device of the installed setup, if it has any; the process
// does this before it ends.
void CloseAllDevices();

}  // namespace mci
