// BMP and ICO bytes: whatever decodes has a positive size and exactly one
// pixel for each place in it, and the image shown of an icon is one of its
// images.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "forms/PictureCodecs.h"

namespace {

void CheckSize(const TBitmap& bitmap) {
  FUZZ_CHECK(bitmap.Width > 0 && bitmap.Height > 0, "a decoded picture has no pixels");
  FUZZ_CHECK(bitmap.Pixels.size() == static_cast<std::size_t>(bitmap.Width) * static_cast<std::size_t>(bitmap.Height),
             "pixel count " << bitmap.Pixels.size() << " does not match " << bitmap.Width << " x " << bitmap.Height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    CheckSize(DecodeBmp(bytes, "fuzz.bmp"));
  } catch (const Exception&) {
  }
  bool icon = false;
  try {
    const std::vector<TBitmap> images = DecodeIcon(bytes, "fuzz.ico");
    icon = true;
    for (const TBitmap& image : images) CheckSize(image);
    const TBitmap& picked = PickIconImage(images);
    const TBitmap shown = DecodePicture(bytes, "fuzz.ico");
    FUZZ_CHECK(shown.Width == picked.Width && shown.Height == picked.Height && shown.Pixels == picked.Pixels,
               "the icon image shown is not the one picked from all images");
  } catch (const Exception&) {
    FUZZ_CHECK(!icon, "an icon whose images all decode fails to show one");
  }
  try {
    CheckSize(DecodePicture(bytes, "fuzz.picture"));
  } catch (const Exception&) {
  }
  return 0;
}
