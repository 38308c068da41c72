#pragma once
// The devices mciSendCommandA has open.

namespace mci {

// Closes every device, playing or not; the process does this before it ends.
void CloseAllDevices();

}  // namespace mci
