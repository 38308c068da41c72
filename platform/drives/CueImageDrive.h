#pragma once
// A drive whose disc is a disc image: a cue sheet with its BINARY, MOTOROLA,
// WAVE, FLAC or AIFF files, or a sound file with its sheet inside (see
// DiscImage). The sheet is read afresh at every Claim and when
// the tray closes, and when it has been replaced or removed since it was
// read (noticed by MediaPresent and ReadToc, through a watch of the sheet
// rather than a look at it every time): replacing the files is
// inserting another disc, removing the sheet taking the disc out. A sheet
// that plays but has tracks of mode words it does not know says so on the
// device trace, once for each load. No sheet
// at the path is an empty drive. Claims exclude each other across processes
// and within this one (see DriveLock). Safe to use from several threads.

#include <memory>
#include <mutex>
#include <string>

#include "drives/Drive.h"
#include "drives/DriveLock.h"
#include "drives/FileChangeWatch.h"
#include "drives/ImageOptions.h"

namespace drives {

class DiscImage;

class CueImageDrive : public Drive {
 public:
  explicit CueImageDrive(std::string cue_path, ImageOptions options = {});
  ~CueImageDrive() override;

  // Throws Busy when the image is claimed elsewhere, BadImage when the sheet
  // or its files cannot be played (the drive is then not claimed).
  void Claim() override;
  void Release() override;
  bool MediaPresent() override;
  TableOfContents ReadToc() override;
  // Data-track sectors throw ReadError.
  void ReadAudio(units::Sectors first, units::Sectors count, std::int16_t* out) override;
  bool CanEject() const override { return true; }
  void Eject() override;
  // Reloads the image; throws BadImage (leaving the drive empty) when it
  // cannot be played.
  void CloseTray() override;
  std::string Describe() const override { return cue_path_; }

 private:
  void Load();
  void NoticeChange();
  void RequireClaim(const char* command) const;

  std::string cue_path_;
  ImageOptions options_;
  DriveLock lock_;
  std::mutex mutex_;
  bool claimed_ = false;
  bool tray_open_ = false;
  std::unique_ptr<DiscImage> image_;  // null: no disc
  std::string stamp_;                 // of the sheet image_ was read from
  FileChangeWatch sheet_watch_;       // says when stamp_ is worth checking
};

}  // namespace drives
