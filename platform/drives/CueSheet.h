#pragma once
// What a cue sheet says about a disc image: its data files in order and, for
// each track, where its indexes sit in those files. Times in the sheet are
// turned into sectors (75 per second).

#include <string>
#include <vector>

#include "drives/DiscText.h"

namespace drives::cue {

enum class FileType {
  Binary,    // raw 16-bit little-endian stereo (and raw data sectors)
  Motorola,  // raw 16-bit big-endian stereo
  Sound,     // any other type word: a sound file libsndfile reads, its kind
             // told by its content (the word is only a hint)
};

struct File {
  std::string name;  // as written in the sheet
  FileType type = FileType::Binary;
};

struct Index {
  int number = 0;
  int file = 0;    // into CueSheet::files
  int offset = 0;  // sectors from the start of that file
};

struct Track {
  int number = 0;   // as written; not always in turn
  int session = 1;  // from REM SESSION lines
  bool audio = true;
  std::string unknown_mode;  // the type word, when no known one: a data track
  int sector_size = 2352;    // bytes a sector of this track takes in a raw file
  int pregap = 0;            // PREGAP: silent sectors not held in any file
  int postgap = 0;           // POSTGAP: the same, after the track
  bool preemphasis = false;  // recorded with pre-emphasis (FLAGS PRE)
  std::vector<Index> indexes;  // in sheet order; INDEX 01 on audio tracks
  DiscText text{};             // its TITLE and PERFORMER lines

  const Index& First() const { return indexes.front(); }
  const Index& Start() const;  // INDEX 01 (a data track without it: its first)
  const Index& Last() const { return indexes.back(); }
};

struct CueSheet {
  std::vector<File> files;
  std::vector<Track> tracks;
  DiscText text{};  // TITLE and PERFORMER before the first TRACK
};

// Parses the text of a cue sheet, UTF-8 (a byte-order mark is read past;
// DecodeSheetText makes any other sheet so). A TITLE or PERFORMER takes the rest of
// its line, without the quotes around it when it has them (quotes inside
// are kept as they stand); its text is cleaned by CleanDiscText. Throws drives::DriveError BadImage with a
// message naming `sheet_name`, the line and the fault when the sheet is not
// one this drive can play.
CueSheet ParseCueSheet(const std::string& text, const std::string& sheet_name);

}  // namespace drives::cue
