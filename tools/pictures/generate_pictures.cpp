// Draws every picture of the program and writes them, in the formats the
// program reads, to the folder given on the command line.

#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "Encode.h"
#include "Pictures.h"

namespace {
void Write(const std::string& folder, const std::string& name, const std::string& bytes) {
  const std::string path = folder + "/" + name;
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: generate_pictures OUTPUT_FOLDER\n";
    return 2;
  }
  try {
    using namespace pictures;
    const std::string folder = argv[1];
    Write(folder, "banner.bmp", EncodeBmp24(DrawBanner()));
    const IndexedImage city = DrawCityIcon();
    Write(folder, "quorvane.ico", EncodeIco4({city}));
    // The desktop's icon theme sizes, each drawn at its own size.
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256})
      Write(folder, "quorvane-" + std::to_string(side) + ".png", EncodePng(DrawCityIconAt(side)));
    Write(folder, "quorvane.svg", CityIconSvg());
    Write(folder, "cd.ico", EncodeIco4(DrawDiscIcon()));
    Write(folder, "about.ico", EncodeIco4({DrawAboutIcon()}));
    Write(folder, "power.bmp", EncodeBmp4(DrawPowerGlyph()));
    Write(folder, "ok.bmp", EncodeBmp4(DrawOkGlyph()));
  } catch (const std::exception& e) {
    std::cerr << "generate_pictures: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
