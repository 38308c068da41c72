#pragma once
// Delivers MM_MCINOTIFY to a registered window on the UI thread.

#include "media/Mci.h"

namespace media {

// Thread-safe: posts the notification to the event loop; a window that is
// gone by then receives nothing.
void PostNotify(HWND window, UINT code, MCIDEVICEID device);

}  // namespace media
