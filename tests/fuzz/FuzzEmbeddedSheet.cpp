// The readers of cue sheets embedded in sound files (FLAC metadata blocks,
// APEv2 tags): whatever the bytes, the file is refused with a BadImage that
// names it, or read as a sheet of one file (the file itself) whose tracks
// a disc can hold.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "FuzzCheck.h"
#include "drives/Drive.h"
#include "drives/EmbeddedSheet.h"

namespace {

const std::string& SoundPath() {
  static const std::string path = [] {
    char pattern[] = "/tmp/quorvane-fuzz-embedded-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    return std::string(pattern) + "/album.flac";
  }();
  return path;
}

void CheckSheet(const drives::cue::CueSheet& sheet) {
  FUZZ_CHECK(sheet.files.size() == 1 && sheet.files[0].name == SoundPath() &&
                 sheet.files[0].type == drives::cue::FileType::Sound,
             "the sheet's file is not the sound file itself");
  FUZZ_CHECK(!sheet.tracks.empty(), "a sheet without tracks was read");
  for (const drives::cue::Track& track : sheet.tracks) {
    FUZZ_CHECK(!track.indexes.empty(), "track " << track.number << " has no index");
    int previous = -1;
    for (const drives::cue::Index& index : track.indexes) {
      FUZZ_CHECK(index.file == 0 && index.offset >= 0 && index.offset >= previous,
                 "track " << track.number << " has index " << index.number << " at " << index.offset);
      previous = index.offset;
    }
    FUZZ_CHECK(!track.audio || track.Start().number == 1, "audio track " << track.number << " has no INDEX 01");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::ofstream(SoundPath(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  drives::IsSoundFile(SoundPath());
  try {
    CheckSheet(drives::SoundFileSheet(SoundPath()));
  } catch (const drives::DriveError& error) {
    const std::string message = error.what();
    FUZZ_CHECK(error.Fault() == drives::DriveFault::BadImage, "refused with another fault: " << message);
    FUZZ_CHECK(message.rfind("bad disc image", 0) == 0 && message.find(SoundPath()) != std::string::npos,
               "the refusal does not name the file: " << message);
  }
  return 0;
}
