#pragma once
// File formats the pictures are written in.

#include <string>
#include <vector>

#include "Indexed.h"
#include "Raster.h"

namespace pictures {

// 24 bits a pixel, bottom row first; the raster must be opaque.
std::string EncodeBmp24(const Raster& picture);
// 4 bits a pixel with its palette (at most 16 entries).
std::string EncodeBmp4(const IndexedImage& picture);
// An icon of 4-bit images, each with its AND mask from `transparent`.
std::string EncodeIco4(const std::vector<IndexedImage>& images);
// RGBA PNG with stored (uncompressed) deflate blocks: tiny pictures need no
// compression library.
std::string EncodePng(const Raster& picture);

}  // namespace pictures
