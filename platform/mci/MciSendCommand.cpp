// mciSendCommandA and the notification windows: each goes to the device
// table of the installed setup, and every command is traced with its result.

#include "mci/CommandWords.h"
#include "mci/DeviceTable.h"
#include "mmsystem/Mci.h"
#include "setup/Setup.h"

namespace {

// The installed setup's devices; throws std::logic_error when it names none.
mci::DeviceTable& Devices() {
  const platform::Setup& setup = platform::CurrentSetup();
  if (!setup.devices) platform::SetupLacks("device table");
  return *setup.devices;
}

}  // namespace

void mci::CloseAllDevices() {
  if (const platform::Setup* setup = platform::InstalledSetup(); setup && setup->devices) setup->devices->CloseAll();
}

HWND RegisterNotifyWindow(NotifyReceiver receiver) { return Devices().RegisterNotifyWindow(std::move(receiver)); }

void UnregisterNotifyWindow(HWND window) {
  // Windows outlived by their setup have nothing left to leave.
  if (const platform::Setup* setup = platform::InstalledSetup(); setup && setup->devices)
    setup->devices->UnregisterNotifyWindow(window);
}

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT command, DWORD_PTR flags, DWORD_PTR dwParam) {
  mci::DeviceTable& devices = Devices();
  const auto flag_bits = static_cast<DWORD>(flags);
  const mci::CommandWords* words = mci::WordsFor(command);
  const MCIERROR error = words && words->needs_record && !dwParam
                             ? MCIERR_NULL_PARAMETER_BLOCK
                             : devices.Send(device, command, flag_bits, dwParam);
  platform::Trace(mci::TraceLine(command, flag_bits, dwParam, error));
  if (error) return error;
  // Commands that finish at once notify at once; a play notifies at its end.
  if (command != MCI_PLAY && command != MCI_OPEN && command != MCI_CLOSE && dwParam)
    devices.NotifyNow(device, flag_bits, dwParam);
  return 0;
}
