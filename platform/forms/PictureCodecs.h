#pragma once
// Decoders behind LoadPicture and LoadIconImages, taking the bytes directly so
// that any data, not only a linked-in resource, can be decoded. `name` only
// labels the error messages.

#include <cstdint>
#include <string_view>
#include <vector>

#include "forms/Graphics.h"

// A Windows bitmap file: 1, 4, 8, 24 or 32 bits a pixel, either row order.
TBitmap DecodeBmp(std::string_view data, const String& name);
// The most pixels an icon's images may hold in all: far more than any real
// icon, far less than a hostile directory of thousands of entries claims.
constexpr std::uint64_t kMaxIconPixels = 4096 * 4096;

// Every image of an icon file, in the order stored, masks applied.
std::vector<TBitmap> DecodeIcon(std::string_view data, const String& name);
// The image an icon shows at the usual 32 x 32 size: that size if stored,
// otherwise the largest image.
const TBitmap& PickIconImage(const std::vector<TBitmap>& images);
// A BMP or an ICO, told apart by their first bytes. Of an icon only the
// image PickIconImage would choose is decoded, chosen from the directory.
TBitmap DecodePicture(std::string_view data, const String& name);
