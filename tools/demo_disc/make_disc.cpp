// make_disc music OUTDIR
//   writes OUTDIR/demo.cue and demo.bin: four short synthesized pieces.
// make_disc tones OUTDIR [--format FORMAT]
//   writes OUTDIR/tones.cue and its files: a test disc of pure tones.

#include <cstdio>
#include <exception>
#include <string>

#include "DiscWriter.h"
#include "Music.h"
#include "Tones.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: make_disc music OUTDIR\n"
               "       make_disc tones OUTDIR [--format FORMAT]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string kind = argv[1];
  const std::string folder = argv[2];
  try {
    std::string cue;
    if (kind == "music" && argc == 3) {
      cue = demo_disc::WriteDisc(folder, "demo", "Demo Disc", demo_disc::MusicTracks(), demo_disc::ImageFormat::Bin);
    } else if (kind == "tones" && (argc == 3 || (argc == 5 && std::string(argv[3]) == "--format"))) {
      demo_disc::ImageFormat format = argc == 5 ? demo_disc::ParseImageFormat(argv[4]) : demo_disc::ImageFormat::Bin;
      cue = demo_disc::WriteDisc(folder, "tones", "Tone Test Disc", demo_disc::ToneTracks(), format);
    } else {
      return Usage();
    }
    std::printf("wrote %s\n", cue.c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_disc: %s\n", error.what());
    return 1;
  }
  return 0;
}
