#include "drives/DiscImage.h"

#include <algorithm>
#include <filesystem>

#include "drives/EmbeddedSheet.h"
#include "drives/ImagePaths.h"
#include "drives/SheetText.h"
#include "drives/TagReader.h"

namespace drives {
namespace {

constexpr long long kMaxSheetBytes = 1 << 20;
constexpr int kMaxSectors = 24 * 60 * 60 * units::kSectorsPerSecond;  // far beyond any CD

std::string ReadSheet(const std::string& path) {
  const TagReader file(path);
  if (file.Size() > kMaxSheetBytes) BadImage(path, "is too large to be a cue sheet");
  return file.ReadUpTo(0, file.Size());
}

long long CeilDiv(long long value, long long by) { return (value + by - 1) / by; }

// A FILE name of a sheet in a code page: the file copied from the ripping
// machine may have its name in UTF-8 or still in the sheet's bytes.
std::string FindNamedFile(const std::string& folder, const std::string& name, const std::string& code_page) {
  try {
    return FindImageFile(folder, name);
  } catch (const DriveError&) {
    const std::string as_written = NameInCodePage(name, code_page);
    if (as_written.empty()) throw;
    try {
      return FindImageFile(folder, as_written);
    } catch (const DriveError&) {
    }
    throw;
  }
}

}  // namespace

DiscImage::DiscImage(const std::string& cue_path, const ImageOptions& options) : cue_path_(cue_path) {
  // Told by content, not by name: a sheet is text, a sound file is not.
  sound_file_ = IsSoundFile(cue_path);
  if (sound_file_) {
    cue_ = SoundFileSheet(cue_path);
  } else {
    SheetText text = DecodeSheetText(ReadSheet(cue_path), options, cue_path);
    code_page_ = std::move(text.code_page);
    cue_ = cue::ParseCueSheet(text.utf8, cue_path);
  }
  OpenFiles(std::filesystem::path(cue_path).parent_path().string());
  LayOutDisc();
  BuildToc();
}

std::vector<std::string> DiscImage::Notes() const {
  std::vector<std::string> notes;
  for (const cue::Track& track : cue_.tracks) {
    if (!track.unknown_mode.empty()) {
      notes.push_back(cue_path_ + ": track " + std::to_string(track.number) + " has the unknown mode '" +
                      track.unknown_mode + "', taken for a data track");
    }
  }
  return notes;
}

void DiscImage::OpenFiles(const std::string& folder) {
  files_.resize(cue_.files.size());
  for (std::size_t f = 0; f < files_.size(); ++f) {
    const cue::File& named = cue_.files[f];
    OpenFile& file = files_[f];
    // A sound file's own sheet names the file itself, as a path.
    file.path = sound_file_ ? named.name : FindNamedFile(folder, named.name, code_page_);
    // A data track in a sound file (a sheet made from a rip's track list)
    // is listed like any other and never played.
    int last_offset = 0;
    for (const cue::Track& track : cue_.tracks) {
      for (const cue::Index& index : track.indexes) {
        if (index.file == static_cast<int>(f)) last_offset = std::max(last_offset, index.offset);
      }
    }
    if (named.type == cue::FileType::Sound) {
      file.sound = std::make_unique<SoundImageFile>(file.path);
      long long sectors = CeilDiv(file.sound->Frames(), units::kSampleFramesPerSector);
      if (sectors > kMaxSectors) BadImage(file.path, "is too long for a CD");
      file.sectors = static_cast<int>(sectors);
    } else {
      file.raw = std::make_unique<RawImageFile>(file.path, named.type == cue::FileType::Motorola);
      LayOutRegions(static_cast<int>(f));
    }
    if (file.sectors <= last_offset) {
      BadImage(file.path, "is too short for its tracks: it holds " + std::to_string(file.sectors) +
                              " sectors, the cue sheet needs more than " + std::to_string(last_offset));
    }
  }
}

// A raw file holding tracks of different modes: each track's sectors take
// that mode's size, from the first of its indexes in this file.
void DiscImage::LayOutRegions(int f) {
  OpenFile& file = files_[static_cast<std::size_t>(f)];
  for (const cue::Track& track : cue_.tracks) {
    auto first = std::find_if(track.indexes.begin(), track.indexes.end(),
                              [f](const cue::Index& index) { return index.file == f; });
    if (first == track.indexes.end()) continue;
    Region region{first->offset, track.sector_size, 0};
    if (file.regions.empty()) {
      region.first_sector = 0;  // whatever comes before the first index
    } else {
      const Region& before = file.regions.back();
      region.byte_start = before.byte_start +
                          static_cast<long long>(region.first_sector - before.first_sector) * before.sector_size;
    }
    file.regions.push_back(region);
  }
  const Region& last = file.regions.back();
  long long rest = file.raw->Bytes() - last.byte_start;
  if (rest < 0) {
    BadImage(file.path, "is too short for its tracks: it holds " + std::to_string(file.raw->Bytes()) +
                            " bytes, the cue sheet needs more than " + std::to_string(last.byte_start));
  }
  long long sectors = last.first_sector + CeilDiv(rest, last.sector_size);
  if (sectors > kMaxSectors) BadImage(file.path, "is too long for a CD");
  file.sectors = static_cast<int>(sectors);
}

void DiscImage::LayOutDisc() {
  // PREGAP and POSTGAP silence, placed where it falls among the files.
  struct Gap {
    int file;
    int offset;
    int length;
  };
  std::vector<Gap> gaps;
  for (std::size_t t = 0; t < cue_.tracks.size(); ++t) {
    const cue::Track& track = cue_.tracks[t];
    // A later session starts past the lead-out and lead-in between them.
    if (t > 0 && track.session != cue_.tracks[t - 1].session) {
      gaps.push_back({track.First().file, track.First().offset, kSessionGapSectors});
    }
    // Every disc has two seconds before its first sector; a first track's
    // PREGAP only adds what goes beyond them.
    int pregap = t == 0 ? std::max(0, track.pregap - kLeadInSectors) : track.pregap;
    if (pregap > 0) gaps.push_back({track.First().file, track.First().offset, pregap});
    if (track.postgap > 0) {
      int file = track.Last().file;
      int after = files_[static_cast<std::size_t>(file)].sectors;
      if (t + 1 < cue_.tracks.size() && cue_.tracks[t + 1].First().file == file) {
        after = cue_.tracks[t + 1].First().offset;
      }
      gaps.push_back({file, after, track.postgap});
    }
  }
  std::stable_sort(gaps.begin(), gaps.end(), [](const Gap& a, const Gap& b) {
    return a.file != b.file ? a.file < b.file : a.offset < b.offset;
  });

  auto gap = gaps.begin();
  for (std::size_t f = 0; f < files_.size(); ++f) {
    int cursor = 0;
    for (; gap != gaps.end() && gap->file == static_cast<int>(f); ++gap) {
      AddFilePieces(static_cast<int>(f), cursor, gap->offset);
      AddSilence(gap->length);
      cursor = gap->offset;
    }
    AddFilePieces(static_cast<int>(f), cursor, files_[f].sectors);
  }
}

void DiscImage::AddFilePieces(int f, int from, int to) {
  const OpenFile& file = files_[static_cast<std::size_t>(f)];
  if (file.sound) {
    if (from < to) pieces_.push_back({sectors_, to - from, Source::SoundSamples, f, from, 0});
    sectors_ += std::max(0, to - from);
  } else {
    for (std::size_t r = 0; r < file.regions.size(); ++r) {
      const Region& region = file.regions[r];
      int region_end = r + 1 < file.regions.size() ? file.regions[r + 1].first_sector : to;
      int start = std::max(from, region.first_sector);
      int end = std::min(to, region_end);
      if (start >= end) continue;
      // Sectors of another size are data (a data track's pregap, say): silent.
      Source source = region.sector_size == kBytesPerSector ? Source::RawSamples : Source::Silence;
      long long byte = region.byte_start + static_cast<long long>(start - region.first_sector) * region.sector_size;
      pieces_.push_back({sectors_, end - start, source, f, start, byte});
      sectors_ += end - start;
    }
  }
  if (sectors_ > kMaxSectors) BadImage(cue_path_, "describes a disc too long for a CD");
}

void DiscImage::AddSilence(int length) {
  pieces_.push_back({sectors_, length, Source::Silence, -1, 0, 0});
  sectors_ += length;
  if (sectors_ > kMaxSectors) BadImage(cue_path_, "describes a disc too long for a CD");
}

int DiscImage::DiscAddress(const cue::Index& index) const {
  for (const Piece& piece : pieces_) {
    if (piece.file == index.file && piece.file_sector <= index.offset &&
        index.offset < piece.file_sector + piece.length) {
      return piece.disc_start + index.offset - piece.file_sector;
    }
  }
  BadImage(cue_path_, "places an index outside its file");
}

// Tracks are numbered in turn from the first track's number, as a drive
// numbers them, whatever numbers the sheet gives the later ones.
void DiscImage::BuildToc() {
  const int tracks = static_cast<int>(cue_.tracks.size());
  const int first_number = cue_.tracks.front().number + tracks - 1 <= 99 ? cue_.tracks.front().number : 1;
  for (int t = 0; t < tracks; ++t) {
    const cue::Track& track = cue_.tracks[static_cast<std::size_t>(t)];
    toc_.tracks.push_back(Track{first_number + t, units::Sectors{DiscAddress(track.Start())}, units::Sectors{0},
                                track.audio, track.text});
    toc_.tracks.back().preemphasis = track.audio && track.preemphasis;
  }
  toc_.text = cue_.text;
  toc_.leadout = units::Sectors{sectors_};
  for (std::size_t t = 0; t < toc_.tracks.size(); ++t) {
    units::Sectors end = t + 1 < toc_.tracks.size() ? toc_.tracks[t + 1].start : toc_.leadout;
    // The last track of a session ends at its session's lead-out.
    if (t + 1 < toc_.tracks.size() && cue_.tracks[t].session != cue_.tracks[t + 1].session) {
      end -= units::Sectors{kSessionGapSectors};
    }
    toc_.tracks[t].length = end - toc_.tracks[t].start;
    if (toc_.tracks[t].length <= units::Sectors{0}) {
      BadImage(cue_path_, "gives track " + std::to_string(toc_.tracks[t].number) + " no sectors");
    }
  }
}

void DiscImage::ReadAudio(units::Sectors first_sector, units::Sectors sectors, std::int16_t* out) {
  int first = first_sector.value();
  int count = sectors.value();
  if (first < 0 || count < 0 || first > sectors_ - count) {
    throw DriveError(DriveFault::ReadError, "sectors " + std::to_string(first) + "+" + std::to_string(count) +
                                                " are not on the disc (it ends at " + std::to_string(sectors_) + ")");
  }
  for (const Track& track : toc_.tracks) {
    if (!track.audio && first_sector < track.start + track.length && track.start < first_sector + sectors) {
      throw DriveError(DriveFault::ReadError,
                       "track " + std::to_string(track.number) + " is a data track, not audio");
    }
  }
  auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), first,
                                [](int sector, const Piece& p) { return sector < p.disc_start; });
  --piece;  // the piece holding `first`: pieces cover the disc from sector 0
  while (count > 0) {
    int take = std::min(count, piece->disc_start + piece->length - first);
    ReadPiece(*piece, first, take, out);
    out += static_cast<std::ptrdiff_t>(take) * kSamplesPerSector;
    first += take;
    count -= take;
    ++piece;
  }
}

void DiscImage::ReadPiece(const Piece& piece, int from, int count, std::int16_t* out) {
  int offset = from - piece.disc_start;
  switch (piece.source) {
    case Source::Silence:
      std::fill(out, out + static_cast<std::ptrdiff_t>(count) * kSamplesPerSector, std::int16_t{0});
      break;
    case Source::RawSamples:
      files_[static_cast<std::size_t>(piece.file)].raw->ReadSamples(
          piece.byte_start + static_cast<long long>(offset) * kBytesPerSector, count * kSamplesPerSector, out);
      break;
    case Source::SoundSamples:
      files_[static_cast<std::size_t>(piece.file)].sound->ReadFrames(
          static_cast<long long>(piece.file_sector + offset) * units::kSampleFramesPerSector,
          count * units::kSampleFramesPerSector, out);
      break;
  }
}

}  // namespace drives
