#pragma once
// A disc image opened for playing: the cue sheet and its data files laid out
// end to end as one disc, the way the sheet's times describe it.
//
// The disc is a run of pieces: stretches of a data file and the silence of
// PREGAP/POSTGAP commands. A track starts at its INDEX 01 and lasts until the
// next track's INDEX 01, so a track's INDEX 00 pregap counts in the track
// before it, as on a pressed disc.
//
// Sectors of data tracks are not audio: reading them throws ReadError, as a
// drive refuses to read a data sector as sound. Not safe to read from two
// threads at once; the drive holding it keeps it under its lock.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drives/CueSheet.h"
#include "drives/Drive.h"
#include "drives/ImageFile.h"
#include "drives/ImageOptions.h"

namespace drives {

class DiscImage {
 public:
  // Reads the cue sheet at `cue_path` (its text in any code page, see
  // SheetText.h) and opens every file it names; or, when `cue_path` is a
  // sound file, opens it as the disc its embedded sheet describes (see
  // EmbeddedSheet.h). Throws DriveError BadImage naming the file and the
  // fault.
  explicit DiscImage(const std::string& cue_path, const ImageOptions& options = {});

  const TableOfContents& Toc() const { return toc_; }
  // What the user may want to know of the sheet though it plays: one line
  // for each track of a mode word the reader does not know.
  std::vector<std::string> Notes() const;
  // Reads `count` sectors from `first`, as Drive::ReadAudio does.
  void ReadAudio(units::Sectors first, units::Sectors count, std::int16_t* out);

 private:
  enum class Source { Silence, RawSamples, SoundSamples };
  struct Piece {
    int disc_start = 0;
    int length = 0;
    Source source = Source::Silence;
    int file = -1;              // into cue_.files
    int file_sector = 0;        // sector of that file the piece starts at
    long long byte_start = 0;   // raw files: byte of that sector
  };
  // Where each track's sectors sit in a raw file whose tracks differ in
  // sector size.
  struct Region {
    int first_sector = 0;
    int sector_size = 2352;
    long long byte_start = 0;
  };
  struct OpenFile {
    std::string path;
    std::unique_ptr<RawImageFile> raw;
    std::unique_ptr<SoundImageFile> sound;
    std::vector<Region> regions;  // raw files only
    int sectors = 0;
  };

  void OpenFiles(const std::string& folder);
  void LayOutRegions(int file);
  void LayOutDisc();
  void AddFilePieces(int file, int from, int to);
  void AddSilence(int length);
  int DiscAddress(const cue::Index& index) const;
  void BuildToc();
  void ReadPiece(const Piece& piece, int from, int count, std::int16_t* out);

  std::string cue_path_;
  std::string code_page_;  // the sheet's, when it was not UTF-8
  bool sound_file_ = false;  // cue_path_ is a sound file holding its sheet
  cue::CueSheet cue_;
  std::vector<OpenFile> files_;
  std::vector<Piece> pieces_;
  int sectors_ = 0;
  TableOfContents toc_;
};

}  // namespace drives
