/*
 * Answers the ioctls made on an emulated CD-ROM node. HandleIoctl names and notes each request,
 * then answers it from the shared DriveState and the loaded disc, or hands it to ReadAudio,
 * SendPacket or SgIo, which turn the caller's structure into a sector read or drive command and
 * copy the result back. Tray, lock and disc live in the state reached through WithState, while the
 * timeout, the reserved size and the last seen media generation belong to one OpenNode. Failed
 * checks leave as -1 with errno set, but a drive command that fails under SG_IO returns 0 and
 * reports through its header.
 */
#include "Ioctls.h"

#include <linux/cdrom.h>
#include <linux/fs.h>
#include <scsi/scsi.h>
#include <scsi/sg.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "Mmc.h"

namespace emulated {
namespace {

// Handed back as the ioctl's positive return value, not through its argument. No DVD or writing
// bit is set, in step with DVD_READ_STRUCT being refused below.
constexpr int kCapabilities = CDC_CLOSE_TRAY | CDC_OPEN_TRAY | CDC_LOCK | CDC_SELECT_SPEED | CDC_MULTI_SESSION |
                              CDC_MEDIA_CHANGED | CDC_PLAY_AUDIO | CDC_RESET | CDC_DRIVE_STATUS |
                              CDC_GENERIC_PACKET;
// The control nibble's pre-emphasis bit, beside CDROM_DATA_TRACK (0x4).
constexpr int kPreemphasisControl = 0x1;

// Lets a handler set errno and return -1 in one expression, the way ioctl reports failure to a
// program.
int Error(int number) {
  errno = number;
  return -1;
}

// Any format but CDROM_MSF is stored as a plain LBA, so callers check the format first. MSF counts
// from 150 frames before sector 0: LBA 10000 becomes 10150, which is 2 minutes, 15 seconds and 25
// frames.
void PutAddress(cdrom_addr& address, std::uint8_t format, int lba) {
  if (format == CDROM_MSF) {
    int a = lba + CD_MSF_OFFSET;
    address.msf.minute = static_cast<std::uint8_t>(a / (CD_SECS * CD_FRAMES));
    address.msf.second = static_cast<std::uint8_t>(a / CD_FRAMES % CD_SECS);
    address.msf.frame = static_cast<std::uint8_t>(a % CD_FRAMES);
  } else {
    address.lba = lba;
  }
}

// The disc when the drive has one ready, else errno set to ENOMEDIUM.
std::shared_ptr<const EmulatedDisc> ReadyDisc(const Config& config) {
  std::string path;
  WithState(config, [&](DriveState& s) { path = s.DiscReady() ? s.disc : ""; });
  // Null also stands for a disc that fails to load, and the callers give it their own meaning: the
  // disc status ioctl answers CDS_NO_DISC, BLKGETSIZE64 a size of 0, the others ENOMEDIUM.
  if (path.empty()) return nullptr;
  try {
    return LoadDisc(path);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Goes straight to ReadRawSectors rather than through RunScsi, so it notes no packet command and
// leaves the sense kept for REQUEST SENSE as it was.
int ReadAudio(const Config& config, cdrom_read_audio& request) {
  if (request.nframes < 1 || request.nframes > CD_FRAMES) return Error(EINVAL);
  int lba = request.addr.lba;
  if (request.addr_format == CDROM_MSF) {
    // The reverse of PutAddress: 0:2:0 gives (0 * 60 + 2) * 75 + 0 - 150 = 0, the first sector.
    lba = (request.addr.msf.minute * CD_SECS + request.addr.msf.second) * CD_FRAMES + request.addr.msf.frame -
          CD_MSF_OFFSET;
  } else if (request.addr_format != CDROM_LBA) {
    return Error(EINVAL);
  }
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(request.nframes) * CD_FRAMESIZE_RAW);
  ScsiResult result = ReadRawSectors(config, lba, request.nframes, SectorKind::Audio, raw.data());
  // Sense key 0x02 means no disc is ready. A data track, an address outside the tracks and an
  // unreadable sector all end as EIO, and the caller's buffer is then left alone even if earlier
  // sectors were read.
  if (!result.good) return Error(result.sense.key == 0x02 ? ENOMEDIUM : EIO);
  std::memcpy(request.buf, raw.data(), raw.size());
  return 0;
}

// The drive works on a bounce buffer of the caller's length. Data is copied in beforehand only for
// a write and copied out afterwards only for a read.
int SendPacket(const Config& config, cdrom_generic_command& command) {
  std::vector<std::uint8_t> bounce(command.buflen);
  if (command.data_direction == CGC_DATA_WRITE && command.buflen > 0) {
    std::memcpy(bounce.data(), command.buffer, command.buflen);
  }
  // The fixed packet length of 12 bytes meets the length checks in RunScsi, including READ CD's
  // minimum of 12.
  ScsiResult result = RunScsi(config, command.cmd, CDROM_PACKET_SIZE, bounce.data(), bounce.size());
  // Comes before the status check, so that sectors read ahead of an unreadable one still reach the
  // caller.
  if (command.data_direction == CGC_DATA_READ && result.transferred > 0) {
    std::memcpy(command.buffer, bounce.data(), result.transferred);
  }
  command.stat = result.good ? kStatusGood : kStatusCheckCondition;
  if (result.good) return 0;
  if (command.sense != nullptr) {
    // SenseBytes fills just 18 bytes and request_sense is larger, so the rest is cleared here.
    std::memset(command.sense, 0, sizeof(request_sense));
    result.SenseBytes(reinterpret_cast<std::uint8_t*>(command.sense));
  }
  return Error(EIO);
}

// A command the drive refuses is still a successful ioctl: the return value is 0, and the status
// fields and sense carry the failure. -1 is kept for headers that are not run at all.
int SgIo(const Config& config, sg_io_hdr& header) {
  if (header.interface_id != 'S') return Error(ENOSYS);
  // Scatter lists are not taken, and the upper limit of 16 keeps the copy below inside the local
  // command block.
  if (header.iovec_count != 0 || header.cmd_len < 6 || header.cmd_len > 16 || header.cmdp == nullptr) {
    return Error(EINVAL);
  }
  std::uint8_t cdb[16] = {};
  std::memcpy(cdb, header.cmdp, header.cmd_len);
  std::vector<std::uint8_t> bounce(header.dxfer_len);
  if (header.dxfer_direction == SG_DXFER_TO_DEV && header.dxfer_len > 0) {
    std::memcpy(bounce.data(), header.dxferp, header.dxfer_len);
  }
  ScsiResult result = RunScsi(config, cdb, header.cmd_len, bounce.data(), bounce.size());
  bool reading = header.dxfer_direction == SG_DXFER_FROM_DEV || header.dxfer_direction == SG_DXFER_TO_FROM_DEV;
  if (reading && result.transferred > 0) std::memcpy(header.dxferp, bounce.data(), result.transferred);
  // What a read asked for and did not get: an INQUIRY with room for 96 bytes and a 36-byte answer
  // leaves 60. For other directions it is 0.
  header.resid = static_cast<int>(header.dxfer_len - (reading ? result.transferred : header.dxfer_len));
  header.status = result.good ? kStatusGood : kStatusCheckCondition;
  header.masked_status = static_cast<unsigned char>(header.status >> 1);
  header.msg_status = 0;
  header.host_status = 0;
  header.driver_status = result.good ? 0 : 0x08;  // DRIVER_SENSE
  header.sb_len_wr = 0;
  header.duration = 0;
  header.info = result.good ? 0 : SG_INFO_CHECK;
  if (!result.good && header.sbp != nullptr && header.mx_sb_len > 0) {
    std::uint8_t sense[18];
    result.SenseBytes(sense);
    // The sense built here is 18 bytes long, so a caller with room for 32 gets 18, and one with
    // room for 8 gets the first 8.
    header.sb_len_wr = static_cast<unsigned char>(std::min<int>(header.mx_sb_len, 18));
    std::memcpy(header.sbp, sense, header.sb_len_wr);
  }
  return 0;
}

// Doubles as the gate to HandleIoctl: a request without a name here is answered ENOTTY before the
// switch is reached, so a new ioctl needs a line here as well as a case there.
const char* Name(unsigned long request) {
  switch (request) {
    case CDROM_GET_CAPABILITY: return "CDROM_GET_CAPABILITY";
    case CDROM_DRIVE_STATUS: return "CDROM_DRIVE_STATUS";
    case CDROM_DISC_STATUS: return "CDROM_DISC_STATUS";
    case CDROM_MEDIA_CHANGED: return "CDROM_MEDIA_CHANGED";
    case CDROMREADTOCHDR: return "CDROMREADTOCHDR";
    case CDROMREADTOCENTRY: return "CDROMREADTOCENTRY";
    case CDROMMULTISESSION: return "CDROMMULTISESSION";
    case CDROMREADAUDIO: return "CDROMREADAUDIO";
    case CDROMEJECT: return "CDROMEJECT";
    case CDROMCLOSETRAY: return "CDROMCLOSETRAY";
    case CDROM_LOCKDOOR: return "CDROM_LOCKDOOR";
    case CDROM_SET_OPTIONS: return "CDROM_SET_OPTIONS";
    case CDROM_CLEAR_OPTIONS: return "CDROM_CLEAR_OPTIONS";
    case CDROM_SELECT_SPEED: return "CDROM_SELECT_SPEED";
    case CDROMSTART: return "CDROMSTART";
    case CDROMSTOP: return "CDROMSTOP";
    case CDROM_SEND_PACKET: return "CDROM_SEND_PACKET";
    case SG_IO: return "SG_IO";
    case SG_GET_VERSION_NUM: return "SG_GET_VERSION_NUM";
    case SG_SET_TIMEOUT: return "SG_SET_TIMEOUT";
    case SG_GET_TIMEOUT: return "SG_GET_TIMEOUT";
    case SG_EMULATED_HOST: return "SG_EMULATED_HOST";
    case SG_GET_RESERVED_SIZE: return "SG_GET_RESERVED_SIZE";
    case SG_SET_RESERVED_SIZE: return "SG_SET_RESERVED_SIZE";
    case SG_GET_SG_TABLESIZE: return "SG_GET_SG_TABLESIZE";
    case CDROM_GET_MCN: return "CDROM_GET_MCN";
    case CDROMSUBCHNL: return "CDROMSUBCHNL";
    case DVD_READ_STRUCT: return "DVD_READ_STRUCT";
    case CDROMVOLREAD: return "CDROMVOLREAD";
    case SCSI_IOCTL_GET_IDLUN: return "SCSI_IOCTL_GET_IDLUN";
    case SCSI_IOCTL_GET_BUS_NUMBER: return "SCSI_IOCTL_GET_BUS_NUMBER";
    case BLKSSZGET: return "BLKSSZGET";
    case BLKGETSIZE64: return "BLKGETSIZE64";
    default: return nullptr;
  }
}

}  // namespace

// What the argument holds depends on the request: mostly a pointer to that ioctl's structure, used
// without a null check, but for CDROM_LOCKDOOR a plain number.
int HandleIoctl(const Config& config, OpenNode& node, unsigned long request, void* argument) {
  const char* name = Name(request);
  if (name == nullptr) {
    char unknown[48];
    std::snprintf(unknown, sizeof unknown, "unknown ioctl 0x%lx", request);
    // Noted before Error is called, because the file calls behind NoteCommand can change errno
    // themselves.
    NoteCommand(config, unknown);
    return Error(ENOTTY);  // what a block device answers an ioctl it does not know
  }
  NoteCommand(config, std::string("ioctl ") + name);
  switch (request) {
    case CDROM_GET_CAPABILITY:
      return kCapabilities;
    case CDROM_DRIVE_STATUS: {
      int status = CDS_NO_DISC;
      WithState(config, [&](DriveState& s) {
        // Goes by the state alone and loads nothing, so a disc that cannot be loaded still counts
        // as CDS_DISC_OK here, while CDROM_DISC_STATUS reports none.
        status = s.tray_open ? CDS_TRAY_OPEN : s.disc.empty() ? CDS_NO_DISC : CDS_DISC_OK;
      });
      return status;
    }
    case CDROM_DISC_STATUS: {
      auto disc = ReadyDisc(config);
      if (!disc) return CDS_NO_DISC;
      bool audio = false, data = false;
      // The conditional picks which of the two flags to set. The track's mode is not looked at, so
      // data of either mode answers CDS_DATA_1.
      for (const DiscTrack& track : disc->Tracks()) (track.audio ? audio : data) = true;
      return audio && data ? CDS_MIXED : data ? CDS_DATA_1 : CDS_AUDIO;
    }
    case CDROM_MEDIA_CHANGED: {
      long generation = 0;
      WithState(config, [&](DriveState& s) { generation = s.generation; });
      // Compared per open: each OpenNode is told of a new generation once, and asking again
      // answers 0 until the generation moves on.
      bool changed = generation != node.generation_seen;
      node.generation_seen = generation;
      return changed ? 1 : 0;
    }
    case CDROMREADTOCHDR: {
      auto disc = ReadyDisc(config);
      if (!disc) return Error(ENOMEDIUM);
      auto* header = static_cast<cdrom_tochdr*>(argument);
      // Relies on a loaded disc having at least one track, with the list in track number order.
      header->cdth_trk0 = static_cast<std::uint8_t>(disc->Tracks().front().number);
      header->cdth_trk1 = static_cast<std::uint8_t>(disc->Tracks().back().number);
      return 0;
    }
    case CDROMREADTOCENTRY: {
      auto disc = ReadyDisc(config);
      if (!disc) return Error(ENOMEDIUM);
      auto* entry = static_cast<cdrom_tocentry*>(argument);
      if (entry->cdte_format != CDROM_LBA && entry->cdte_format != CDROM_MSF) return Error(EINVAL);
      // The lead-out is no entry in Tracks(), so it is answered before the search, which would
      // otherwise end in EINVAL.
      if (entry->cdte_track == CDROM_LEADOUT) {
        entry->cdte_adr = 1;
        entry->cdte_ctrl = 0;
        PutAddress(entry->cdte_addr, entry->cdte_format, disc->Leadout());
        entry->cdte_datamode = 0;
        return 0;
      }
      for (const DiscTrack& track : disc->Tracks()) {
        if (track.number != entry->cdte_track) continue;
        entry->cdte_adr = 1;
        entry->cdte_ctrl = (track.audio ? 0 : CDROM_DATA_TRACK) | (track.preemphasis ? kPreemphasisControl : 0);
        PutAddress(entry->cdte_addr, entry->cdte_format, track.start);
        entry->cdte_datamode = static_cast<std::uint8_t>(track.audio ? 0 : track.mode);
        return 0;
      }
      return Error(EINVAL);
    }
    case CDROMMULTISESSION: {
      auto disc = ReadyDisc(config);
      if (!disc) return Error(ENOMEDIUM);
      auto* info = static_cast<cdrom_multisession*>(argument);
      if (info->addr_format != CDROM_LBA && info->addr_format != CDROM_MSF) return Error(EINVAL);
      // With a single session the address is that of sector 0, which reads as 0:2:0 in MSF form.
      bool multi = disc->Sessions().size() > 1;
      info->xa_flag = multi ? 1 : 0;
      PutAddress(info->addr, info->addr_format, multi ? disc->Sessions().back().start : 0);
      return 0;
    }
    case CDROMREADAUDIO:
      return ReadAudio(config, *static_cast<cdrom_read_audio*>(argument));
    case CDROMEJECT: {
      int result = 0;
      WithState(config, [&](DriveState& s) {
        // The caller's own open counts as one, so any other number means someone else holds the
        // node. The callback can only return from itself, which is why the error travels out in
        // `result`.
        if (s.Openers() != 1 || s.keep_locked) {
          result = EBUSY;
          return;
        }
        s.locked = false;
        // Ejecting with the tray already open succeeds but does not add to the eject count.
        if (!s.tray_open) {
          s.OpenTray();
          s.ejects++;
        }
      });
      return result == 0 ? 0 : Error(result);
    }
    case CDROMCLOSETRAY:
      WithState(config, [&](DriveState& s) { s.CloseTray(); });
      return 0;
    case CDROM_LOCKDOOR: {
      bool lock = argument != nullptr;
      int result = 0;
      WithState(config, [&](DriveState& s) {
        // Recorded before the check, so a refused unlock still clears keep_locked while `locked`
        // keeps its value. Locking is not refused, and root may unlock with others present.
        s.keep_locked = lock;
        if (!lock && s.Openers() != 1 && ::geteuid() != 0) {
          result = EBUSY;
          return;
        }
        s.locked = lock;
      });
      return result == 0 ? 0 : Error(result);
    }
    case CDROM_SET_OPTIONS:
    case CDROM_CLEAR_OPTIONS:
      // The argument is not read and nothing is stored: both requests answer the same fixed option
      // set.
      return CDO_AUTO_CLOSE | CDO_USE_FFLAGS | CDO_LOCK;
    case CDROM_SELECT_SPEED:
    case CDROMSTART:
    case CDROMSTOP:
      return 0;
    case CDROM_SEND_PACKET:
      return SendPacket(config, *static_cast<cdrom_generic_command*>(argument));
    case SG_IO:
      return SgIo(config, *static_cast<sg_io_hdr*>(argument));
    case SG_GET_VERSION_NUM:
      *static_cast<int*>(argument) = 30527;
      return 0;
    // The block layer's share of the SG driver's ioctls, for a drive reached
    // through its block node: a command timeout and a transfer size kept
    // per open, and a host that says it is emulated (ATAPI).
    case SG_SET_TIMEOUT: {
      int timeout = *static_cast<const int*>(argument);
      if (timeout < 0) return Error(EIO);
      node.sg_timeout = timeout;
      return 0;
    }
    case SG_GET_TIMEOUT:
      // The timeout is the return value itself, not written through the argument. It is stored and
      // handed back only; SgIo does not receive the node.
      return node.sg_timeout;
    case SG_EMULATED_HOST:
      *static_cast<int*>(argument) = 1;
      return 0;
    case SG_GET_RESERVED_SIZE:
      *static_cast<int*>(argument) = node.sg_reserved;
      return 0;
    case SG_SET_RESERVED_SIZE: {
      int size = *static_cast<const int*>(argument);
      if (size < 0) return Error(EINVAL);
      // A larger wish is cut down without an error: 131072 is kept as 122880, and
      // SG_GET_RESERVED_SIZE shows the caller what was granted.
      node.sg_reserved = std::min(size, kMaxTransferBytes);
      return 0;
    }
    case SG_GET_SG_TABLESIZE:
      return Error(ENOTTY);  // the sg driver's alone: a block node does not know it
    case CDROM_GET_MCN: {
      // The disc carries no media catalogue number: the drive reports
      // none, and the kernel hands back the empty field.
      if (!ReadyDisc(config)) return Error(ENOMEDIUM);
      std::memset(static_cast<cdrom_mcn*>(argument)->medium_catalog_number, 0, sizeof(cdrom_mcn));
      return 0;
    }
    case CDROMSUBCHNL: {
      // The drive plays no audio itself: no current audio status, at the
      // start of the first track.
      auto disc = ReadyDisc(config);
      if (!disc) return Error(ENOMEDIUM);
      auto* q = static_cast<cdrom_subchnl*>(argument);
      std::uint8_t format = q->cdsc_format;
      if (format != CDROM_LBA && format != CDROM_MSF) return Error(EINVAL);
      // Clears the whole structure, the requested format included, which is why the format was
      // saved above and is put back below.
      std::memset(q, 0, sizeof *q);
      q->cdsc_format = format;
      q->cdsc_audiostatus = CDROM_AUDIO_NO_STATUS;
      q->cdsc_adr = 1;
      q->cdsc_ctrl = disc->Tracks().front().audio ? 0 : CDROM_DATA_TRACK;
      q->cdsc_trk = static_cast<std::uint8_t>(disc->Tracks().front().number);
      q->cdsc_ind = 1;
      PutAddress(q->cdsc_absaddr, format, 0);
      PutAddress(q->cdsc_reladdr, format, 0);
      return 0;
    }
    case DVD_READ_STRUCT:
      return Error(ENOSYS);
    case CDROMVOLREAD: {
      // The audio control page's levels: both outputs at full volume.
      auto* volume = static_cast<cdrom_volctrl*>(argument);
      volume->channel0 = volume->channel1 = 0xff;
      volume->channel2 = volume->channel3 = 0;
      return 0;
    }  // what the cdrom layer answers for a drive that reads no DVD
    case SCSI_IOCTL_GET_IDLUN: {
      // Host 1, channel 0, id 0, lun 0: the sr driver's four-in-one word.
      auto* words = static_cast<int*>(argument);
      words[0] = 1 << 24;
      words[1] = 1;
      return 0;
    }
    case SCSI_IOCTL_GET_BUS_NUMBER:
      *static_cast<int*>(argument) = 1;
      return 0;
    case BLKSSZGET:
      *static_cast<int*>(argument) = 2048;
      return 0;
    case BLKGETSIZE64: {
      // An empty drive is a device of size 0, not an error. With a disc, a lead-out at sector 1000
      // gives 2048000 bytes.
      auto disc = ReadyDisc(config);
      *static_cast<std::uint64_t*>(argument) = disc ? static_cast<std::uint64_t>(disc->Leadout()) * 2048 : 0;
      return 0;
    }
    default:
      // Reached only by a request that Name lists but that has no case above.
      return Error(ENOTTY);
  }
}

}  // namespace emulated
