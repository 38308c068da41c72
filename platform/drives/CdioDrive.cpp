#include "drives/CdioDrive.h"

#include <cdio/cdio.h>
#include <cdio/mmc_util.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "drives/CdText.h"
#include "setup/Setup.h"

namespace drives {
namespace {

using units::Sectors;

constexpr int kReadAttempts = 3;  // reads of one sector before it counts as unreadable
constexpr std::uint32_t kReadTimeoutMs = 10000;
constexpr units::Sectors kSessionGap{kSessionGapSectors};

}  // namespace

// What is open for the disc now in the drive.
struct CdioDrive::Session {
  CdIo_t* cdio = nullptr;
  std::optional<TableOfContents> toc;

  ~Session() {
    if (cdio != nullptr) cdio_destroy(cdio);
  }
};

CdioDrive::CdioDrive(std::string device) : device_(std::move(device)) {}

CdioDrive::~CdioDrive() {
  Release();
  // No play holds the drive any more, so whatever is handed over runs now.
  if (deferred_thread_.joinable()) deferred_thread_.join();
}

void CdioDrive::Claim() {
  std::lock_guard guard(mutex_);
  if (node_.IsOpen()) throw DriveError(DriveFault::Busy, device_ + " is already claimed");
  node_.Open(device_);
  can_eject_ = node_.CanOpenTray();
  last_seen_present_ = node_.DriveStatus() == CdromDevice::Status::DiscOk;
  if (node_.DriveStatus() == CdromDevice::Status::TrayOpen && node_.CanOpenTray()) {
    try {
      node_.CloseTray();
    } catch (const DriveError&) {
      // Some drives cannot pull their tray in; the user will push it.
    }
  }
}

void CdioDrive::Release() {
  ForgetToc();
  WhenIdle("release the drive", [this] {
    CloseSession();
    node_.Close();
  });
}

void CdioDrive::WhenIdle(const char* what, std::function<void()> command) {
  std::unique_lock lock(deferred_mutex_);
  if (!deferring_) {
    std::unique_lock drive(mutex_, std::try_to_lock);
    if (drive.owns_lock()) {
      lock.unlock();
      command();
      return;
    }
  }
  // Behind a read in flight, or behind commands already waiting for it.
  deferred_.emplace_back(what, std::move(command));
  if (deferring_) return;
  deferring_ = true;
  if (deferred_thread_.joinable()) deferred_thread_.join();  // an earlier run, already over
  deferred_thread_ = std::thread([this] { RunDeferred(); });
}

void CdioDrive::RunDeferred() {
  for (;;) {
    std::lock_guard drive(mutex_);
    std::pair<const char*, std::function<void()>> next;
    {
      std::lock_guard lock(deferred_mutex_);
      if (deferred_.empty()) {
        deferring_ = false;
        return;
      }
      next = std::move(deferred_.front());
      deferred_.pop_front();
    }
    try {
      next.second();
    } catch (const DriveError& error) {
      platform::Warn(std::string("cannot ") + next.first + ": " + error.what());
    }
  }
}

void CdioDrive::ForgetToc() {
  std::lock_guard lock(toc_mutex_);
  known_toc_.reset();
}

bool CdioDrive::MediaPresent() {
  std::unique_lock guard(mutex_, std::try_to_lock);
  if (!guard.owns_lock()) {
    // Audio is being read this moment (a slow read on a scratched disc can
    // take seconds), and the kernel would queue a status request behind
    // it: answer what the reader saw last.
    return last_seen_present_;
  }
  bool present = node_.DriveStatus() == CdromDevice::Status::DiscOk;
  if (!present || node_.MediaChanged()) CloseSession();
  last_seen_present_ = present;
  return present;
}

void CdioDrive::RequireDisc(const char* command) {
  if (!node_.IsOpen()) {
    throw DriveError(DriveFault::NotReady, std::string("cannot ") + command + ": " + device_ + " is not claimed");
  }
  if (node_.DriveStatus() != CdromDevice::Status::DiscOk) {
    CloseSession();
    last_seen_present_ = false;
    throw DriveError(DriveFault::NotReady, "no disc in " + device_);
  }
  last_seen_present_ = true;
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

void CdioDrive::CloseSession() {
  session_.reset();
  ForgetToc();
}

TableOfContents CdioDrive::ReadToc() {
  std::unique_lock guard(mutex_, std::try_to_lock);
  if (!guard.owns_lock()) {
    // A read is in flight, so the disc is the one whose table the reader
    // went by; the drive would answer only after the read.
    std::lock_guard known(toc_mutex_);
    if (known_toc_ && last_seen_present_) return *known_toc_;
    throw DriveError(DriveFault::NotReady, device_ + " is busy and has not read this disc's table of contents");
  }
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
    toc.tracks.push_back(Track{number, Sectors{static_cast<int>(start)}, Sectors{0}, audio});
    // The control bits' pre-emphasis flag; a drive that cannot say leaves it off.
    toc.tracks.back().preemphasis =
        audio && cdio_get_track_preemphasis(session.cdio, static_cast<track_t>(number)) == CDIO_TRACK_FLAG_TRUE;
  }
  lsn_t leadout = cdio_get_track_lsn(session.cdio, CDIO_CDROM_LEADOUT_TRACK);
  if (leadout == CDIO_INVALID_LSN) throw unreadable();
  toc.leadout = Sectors{static_cast<int>(leadout)};
  // On a disc of two sessions (an Enhanced CD) the track before the last
  // session ends at its own session's lead-out, not at the next track.
  lsn_t last_session = 0;
  if (cdio_get_last_session(session.cdio, &last_session) != DRIVER_OP_SUCCESS) last_session = 0;
  for (std::size_t t = 0; t < toc.tracks.size(); ++t) {
    Sectors end = t + 1 < toc.tracks.size() ? toc.tracks[t + 1].start : toc.leadout;
    const bool ends_a_session = last_session > 0 && end == Sectors{static_cast<int>(last_session)};
    if (ends_a_session && end - kSessionGap > toc.tracks[t].start) end -= kSessionGap;
    toc.tracks[t].length = end - toc.tracks[t].start;
    if (toc.tracks[t].start < Sectors{0} || toc.tracks[t].length <= Sectors{0}) {
      throw DriveError(DriveFault::Hardware, device_ + " reports a table of contents out of order");
    }
  }
  // Titles and performers where the disc has CD-Text; most discs have none.
  ApplyCdText(cdio_get_cdtext(session.cdio), toc);
  session.toc = std::move(toc);
  std::lock_guard known(toc_mutex_);
  known_toc_ = session.toc;
  return *session.toc;
}

void CdioDrive::ReadAudio(Sectors first, Sectors count, std::int16_t* out) {
  std::lock_guard guard(mutex_);
  {
    // A reader that queued behind a slow read must not delay an eject or
    // a release asked for meanwhile by reading on.
    std::lock_guard lock(deferred_mutex_);
    if (!deferred_.empty()) throw DriveError(DriveFault::NotReady, device_ + " has a command waiting to eject or let go");
  }
  RequireDisc("read audio");
  const TableOfContents& toc = SessionToc();
  Session& session = OpenSession();
  if (first < Sectors{0} || count < Sectors{0} || first > toc.leadout - count) {
    throw DriveError(DriveFault::ReadError, "sectors " + std::to_string(first.value()) + "+" +
                                                std::to_string(count.value()) + " are not on the disc");
  }
  for (const Track& track : toc.tracks) {
    if (!track.audio && first < track.start + track.length && track.start < first + count) {
      throw DriveError(DriveFault::ReadError, "track " + std::to_string(track.number) + " is a data track");
    }
  }
  // One command for the whole run; when that fails, each sector on its own,
  // a few times, so that one bad sector fails alone and soon.
  if (cdio_read_audio_sectors(session.cdio, out, first.value(), static_cast<unsigned>(count.value())) ==
      DRIVER_OP_SUCCESS) {
    return;
  }
  for (int sector = first.value(); sector < (first + count).value(); ++sector) {
    bool read = false;
    for (int attempt = 0; attempt < kReadAttempts && !read; ++attempt) {
      read = cdio_read_audio_sectors(session.cdio, out, sector, 1) == DRIVER_OP_SUCCESS;
    }
    if (!read) {
      if (node_.DriveStatus() != CdromDevice::Status::DiscOk) {
        last_seen_present_ = false;
        CloseSession();
        throw DriveError(DriveFault::NotReady, "the disc left " + device_);
      }
      throw DriveError(DriveFault::ReadError, "cannot read sector " + std::to_string(sector) + " of " + device_);
    }
    out += kSamplesPerSector;
  }
}

bool CdioDrive::CanEject() const { return can_eject_; }

void CdioDrive::Eject() {
  // The disc counts as gone now, even while the eject waits for a read.
  last_seen_present_ = false;
  ForgetToc();
  WhenIdle("eject", [this] {
    if (!node_.IsOpen()) throw DriveError(DriveFault::NotReady, "cannot eject: " + device_ + " is not claimed");
    CloseSession();  // the kernel ejects only for its single opener
    last_seen_present_ = false;
    node_.Eject();
  });
}

void CdioDrive::CloseTray() {
  WhenIdle("close the tray", [this] {
    if (!node_.IsOpen()) {
      throw DriveError(DriveFault::NotReady, "cannot close the tray: " + device_ + " is not claimed");
    }
    CloseSession();
    node_.CloseTray();
  });
}

}  // namespace drives
