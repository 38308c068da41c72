#include "drives/CdioDrive.h"

#include <cdio/cdio.h>
#include <cdio/mmc_util.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <cstdio>
#include <cstring>
#include <optional>

namespace drives {
namespace {

constexpr int kRetriesPerRead = 5;      // paranoia's own re-reads of a block
constexpr int kReadAttempts = 3;        // fresh seeks before giving up a sector
constexpr int kMaxReadErrorsPerCall = 40;
constexpr std::uint32_t kReadTimeoutMs = 10000;

// paranoia's callback carries no context; reads happen under the drive's
// lock, one at a time per thread.
thread_local int read_errors = 0;

void CountReadErrors(long /*sector*/, paranoia_cb_mode_t event) {
  if (event == PARANOIA_CB_READERR) ++read_errors;
}

}  // namespace

// What is open for the disc now in the drive.
struct CdioDrive::Session {
  CdIo_t* cdio = nullptr;
  cdrom_drive_t* cdda = nullptr;
  cdrom_paranoia_t* paranoia = nullptr;
  std::optional<TableOfContents> toc;
  int next_sector = -1;  // where paranoia reads next without seeking

  ~Session() {
    if (paranoia != nullptr) cdio_paranoia_free(paranoia);
    if (cdda != nullptr) cdio_cddap_close_no_free_cdio(cdda);
    if (cdio != nullptr) cdio_destroy(cdio);
  }
};

CdioDrive::CdioDrive(std::string device) : device_(std::move(device)) {}

CdioDrive::~CdioDrive() { Release(); }

void CdioDrive::Claim() {
  std::lock_guard guard(mutex_);
  if (node_.IsOpen()) throw DriveError(DriveFault::Busy, device_ + " is already claimed");
  node_.Open(device_);
  if (node_.DriveStatus() == CdromDevice::Status::TrayOpen && node_.CanOpenTray()) {
    try {
      node_.CloseTray();
    } catch (const DriveError&) {
      // Some drives cannot pull their tray in; the user will push it.
    }
  }
}

void CdioDrive::Release() {
  std::lock_guard guard(mutex_);
  CloseSession();
  node_.Close();
}

bool CdioDrive::MediaPresent() {
  std::unique_lock guard(mutex_, std::try_to_lock);
  if (!guard.owns_lock()) {
    // Audio is being read this moment (a slow read on a scratched disc can
    // take seconds): a poll asks the drive's status alone and leaves the
    // read session to the reader rather than wait for it.
    return node_.DriveStatus() == CdromDevice::Status::DiscOk;
  }
  bool present = node_.DriveStatus() == CdromDevice::Status::DiscOk;
  if (!present || node_.MediaChanged()) CloseSession();
  return present;
}

void CdioDrive::RequireDisc(const char* command) {
  if (!node_.IsOpen()) {
    throw DriveError(DriveFault::NotReady, std::string("cannot ") + command + ": " + device_ + " is not claimed");
  }
  if (node_.DriveStatus() != CdromDevice::Status::DiscOk) {
    CloseSession();
    throw DriveError(DriveFault::NotReady, "no disc in " + device_);
  }
  if (node_.MediaChanged()) CloseSession();
}

CdioDrive::Session& CdioDrive::OpenSession() {
  if (session_) return *session_;
  // One read command may otherwise wait three minutes on a bad disc; ten
  // seconds is plenty for a drive that can read the sector at all.
  mmc_read_timeout_ms = kReadTimeoutMs;
  auto session = std::make_unique<Session>();
  // Not exclusive: our own node already is, and the kernel counts opens.
  session->cdio = cdio_open_am(device_.c_str(), DRIVER_LINUX, "IOCTL");
  if (session->cdio == nullptr) throw DriveError(DriveFault::Hardware, "libcdio cannot open " + device_);
  session_ = std::move(session);
  return *session_;
}

void CdioDrive::CloseSession() { session_.reset(); }

TableOfContents CdioDrive::ReadToc() {
  std::lock_guard guard(mutex_);
  RequireDisc("read the table of contents");
  return SessionToc();
}

const TableOfContents& CdioDrive::SessionToc() {
  Session& session = OpenSession();
  if (session.toc) return *session.toc;

  auto unreadable = [this] {
    return DriveError(DriveFault::NotReady, "cannot read the table of contents of " + device_);
  };
  track_t first = cdio_get_first_track_num(session.cdio);
  track_t count = cdio_get_num_tracks(session.cdio);
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) throw unreadable();
  TableOfContents toc;
  for (int number = first; number < first + count; ++number) {
    lsn_t start = cdio_get_track_lsn(session.cdio, static_cast<track_t>(number));
    if (start == CDIO_INVALID_LSN) throw unreadable();
    bool audio = cdio_get_track_format(session.cdio, static_cast<track_t>(number)) == TRACK_FORMAT_AUDIO;
    toc.tracks.push_back(Track{number, static_cast<int>(start), 0, audio});
  }
  lsn_t leadout = cdio_get_track_lsn(session.cdio, CDIO_CDROM_LEADOUT_TRACK);
  if (leadout == CDIO_INVALID_LSN) throw unreadable();
  toc.leadout = static_cast<int>(leadout);
  for (std::size_t t = 0; t < toc.tracks.size(); ++t) {
    int end = t + 1 < toc.tracks.size() ? toc.tracks[t + 1].start : toc.leadout;
    toc.tracks[t].length = end - toc.tracks[t].start;
    if (toc.tracks[t].start < 0 || toc.tracks[t].length <= 0) {
      throw DriveError(DriveFault::Hardware, device_ + " reports a table of contents out of order");
    }
  }
  session.toc = std::move(toc);
  return *session.toc;
}

void CdioDrive::ReadAudio(int first, int count, std::int16_t* out) {
  std::lock_guard guard(mutex_);
  RequireDisc("read audio");
  const TableOfContents& toc = SessionToc();
  Session& session = OpenSession();
  if (first < 0 || count < 0 || first > toc.leadout - count) {
    throw DriveError(DriveFault::ReadError, "sectors " + std::to_string(first) + "+" + std::to_string(count) +
                                                " are not on the disc");
  }
  for (const Track& track : toc.tracks) {
    if (!track.audio && first < track.start + track.length && track.start < first + count) {
      throw DriveError(DriveFault::ReadError, "track " + std::to_string(track.number) + " is a data track");
    }
  }
  if (session.paranoia == nullptr) {
    session.cdda = cdio_cddap_identify_cdio(session.cdio, CDDA_MESSAGE_FORGETIT, nullptr);
    if (session.cdda == nullptr || cdio_cddap_open(session.cdda) != 0) {
      throw DriveError(DriveFault::ReadError, "cannot read audio from " + device_);
    }
    session.paranoia = cdio_paranoia_init(session.cdda);
    if (session.paranoia == nullptr) throw DriveError(DriveFault::ReadError, "cannot read audio from " + device_);
    // Full checking, but a sector that keeps failing is skipped, not retried
    // for ever.
    cdio_paranoia_modeset(session.paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
    session.next_sector = -1;
  }

  read_errors = 0;
  for (int sector = first; sector < first + count; ++sector) {
    std::int16_t* samples = nullptr;
    for (int attempt = 0; attempt < kReadAttempts && samples == nullptr; ++attempt) {
      if (session.next_sector != sector) {
        cdio_paranoia_seek(session.paranoia, sector, SEEK_SET);
        session.next_sector = sector;
      }
      samples = cdio_paranoia_read_limited(session.paranoia, CountReadErrors, kRetriesPerRead);
      if (samples == nullptr) session.next_sector = -1;
    }
    if (samples == nullptr || read_errors > kMaxReadErrorsPerCall) {
      session.next_sector = -1;
      throw DriveError(DriveFault::ReadError, "cannot read sector " + std::to_string(sector) + " of " + device_);
    }
    std::memcpy(out, samples, kBytesPerSector);
    out += kSamplesPerSector;
    session.next_sector = sector + 1;
  }
}

bool CdioDrive::CanEject() const {
  std::lock_guard guard(mutex_);
  return node_.CanOpenTray();
}

void CdioDrive::Eject() {
  std::lock_guard guard(mutex_);
  if (!node_.IsOpen()) throw DriveError(DriveFault::NotReady, "cannot eject: " + device_ + " is not claimed");
  CloseSession();  // the kernel ejects only for its single opener
  node_.Eject();
}

void CdioDrive::CloseTray() {
  std::lock_guard guard(mutex_);
  if (!node_.IsOpen()) throw DriveError(DriveFault::NotReady, "cannot close the tray: " + device_ + " is not claimed");
  CloseSession();
  node_.CloseTray();
}

}  // namespace drives
