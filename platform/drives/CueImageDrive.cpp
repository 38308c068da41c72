#include "drives/CueImageDrive.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "drives/DiscImage.h"
#include "setup/Setup.h"

namespace drives {
namespace {

// One image has one lock, however its path is written: the sheet's real
// path, its links resolved.
std::string LockPath(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::weakly_canonical(path, error);
  if (error) absolute = std::filesystem::absolute(path, error).lexically_normal();
  return absolute.string();
}

}  // namespace

CueImageDrive::CueImageDrive(std::string cue_path, ImageOptions options)
    : cue_path_(std::move(cue_path)),
      options_(std::move(options)),
      lock_(LockPath(cue_path_)),
      sheet_watch_(cue_path_) {}

CueImageDrive::~CueImageDrive() = default;

void CueImageDrive::Claim() {
  std::lock_guard guard(mutex_);
  if (claimed_) throw DriveError(DriveFault::Busy, cue_path_ + " is already claimed");
  if (!lock_.TryAcquire()) {
    throw DriveError(DriveFault::Busy, cue_path_ + " is in use by another player");
  }
  try {
    tray_open_ = false;
    Load();
    // The program sees an empty drive; the user hears why.
    if (!image_)
      platform::ReportFailure(platform::FailureCause::NoDiscImage,
                              "no disc: the disc image " + cue_path_ + " does not exist");
  } catch (...) {
    lock_.Unlock();
    throw;
  }
  claimed_ = true;
}

void CueImageDrive::Release() {
  std::lock_guard guard(mutex_);
  image_.reset();
  claimed_ = false;
  lock_.Unlock();
}

namespace {

// Which sheet is at the path: another one (or the same one rewritten) is
// another disc.
std::string SheetStamp(const std::string& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return "";
  return std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":" +
         std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

}  // namespace

// A missing sheet is an empty drive; anything else wrong with it is an error.
void CueImageDrive::Load() {
  image_.reset();
  stamp_ = SheetStamp(cue_path_);
  struct stat info{};
  if (::stat(cue_path_.c_str(), &info) != 0 && errno == ENOENT) return;
  image_ = std::make_unique<DiscImage>(cue_path_, options_);
  // The trace is there in the real program; a setup without one (a test's)
  // does without the notes.
  const platform::Setup* setup = platform::InstalledSetup();
  if (setup && setup->trace) {
    for (const std::string& note : image_->Notes()) platform::Trace(note);
  }
}

// A sheet taken away is a disc taken out; one put in its place, a disc put
// in. A new sheet that cannot be played leaves the drive empty. The sheet is
// looked at only when its watch saw something happen to it: the window asks
// for the disc four times a second.
void CueImageDrive::NoticeChange() {
  if (!claimed_ || tray_open_ || !sheet_watch_.Changed() || SheetStamp(cue_path_) == stamp_) return;
  try {
    Load();
  } catch (const DriveError&) {
    image_.reset();
  }
}

void CueImageDrive::RequireClaim(const char* command) const {
  if (!claimed_) {
    throw DriveError(DriveFault::NotReady, std::string("cannot ") + command + ": " + cue_path_ + " is not claimed");
  }
}

bool CueImageDrive::MediaPresent() {
  std::lock_guard guard(mutex_);
  NoticeChange();
  return claimed_ && !tray_open_ && image_ != nullptr;
}

TableOfContents CueImageDrive::ReadToc() {
  std::lock_guard guard(mutex_);
  RequireClaim("read the table of contents");
  NoticeChange();
  if (tray_open_ || !image_) throw DriveError(DriveFault::NotReady, "no disc in " + cue_path_);
  return image_->Toc();
}

void CueImageDrive::ReadAudio(units::Sectors first, units::Sectors count, std::int16_t* out) {
  std::lock_guard guard(mutex_);
  RequireClaim("read audio");
  if (tray_open_ || !image_) throw DriveError(DriveFault::NotReady, "no disc in " + cue_path_);
  image_->ReadAudio(first, count, out);
}

void CueImageDrive::Eject() {
  std::lock_guard guard(mutex_);
  RequireClaim("eject");
  tray_open_ = true;
  image_.reset();
}

void CueImageDrive::CloseTray() {
  std::lock_guard guard(mutex_);
  RequireClaim("close the tray");
  if (!tray_open_) return;
  // The disc put in may be another sheet in the same place; hold that one.
  if (!lock_.TryAcquire()) throw DriveError(DriveFault::Busy, cue_path_ + " is in use by another player");
  tray_open_ = false;
  Load();
}

}  // namespace drives

