#include "drives/CueImageDrive.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "drives/DiscImage.h"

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

CueImageDrive::CueImageDrive(std::string cue_path)
    : cue_path_(std::move(cue_path)), lock_(LockPath(cue_path_)) {}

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

// A missing sheet is an empty drive; anything else wrong with it is an error.
void CueImageDrive::Load() {
  image_.reset();
  struct stat info{};
  if (::stat(cue_path_.c_str(), &info) != 0 && errno == ENOENT) return;
  image_ = std::make_unique<DiscImage>(cue_path_);
}

void CueImageDrive::RequireClaim(const char* command) const {
  if (!claimed_) {
    throw DriveError(DriveFault::NotReady, std::string("cannot ") + command + ": " + cue_path_ + " is not claimed");
  }
}

bool CueImageDrive::MediaPresent() {
  std::lock_guard guard(mutex_);
  return claimed_ && !tray_open_ && image_ != nullptr;
}

TableOfContents CueImageDrive::ReadToc() {
  std::lock_guard guard(mutex_);
  RequireClaim("read the table of contents");
  if (tray_open_ || !image_) throw DriveError(DriveFault::NotReady, "no disc in " + cue_path_);
  return image_->Toc();
}

void CueImageDrive::ReadAudio(int first, int count, std::int16_t* out) {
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

