#pragma once
// The ioctls of a Linux CD-ROM block device, answered the way the kernel's
// cdrom layer does for the emulated drive: its checks (eject only for the
// single opener, unlock refused while others hold the node), its error
// numbers, and the packet commands it passes on to the drive (Mmc.h).

#include <cstdint>

#include "SharedState.h"

namespace emulated {

// The most one command moves, as the block layer reports it for a drive
// behind an ATAPI host: 120 KiB.
constexpr int kMaxTransferBytes = 120 * 1024;

// One open of the node.
struct OpenNode {
  long id = 0;
  long generation_seen = 0;  // for CDROM_MEDIA_CHANGED
  int sg_timeout = 60 * 100;    // SG_SET_TIMEOUT's, in hundredths of a second
  int sg_reserved = kMaxTransferBytes;  // SG_SET_RESERVED_SIZE's
};

// The ioctl's return value, or -1 with errno set.
int HandleIoctl(const Config& config, OpenNode& node, unsigned long request, void* argument);

}  // namespace emulated
