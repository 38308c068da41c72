#pragma once
// Delivers MM_MCINOTIFY to a registered window on the UI thread.

#include "mmsystem/Mci.h"

namespace mmsystem {

// Thread-safe: posts the notification to the event loop; a window that is
// gone by then receives nothing.
void PostNotify(HWND window, UINT code, MCIDEVICEID device);

}  // namespace mmsystem
