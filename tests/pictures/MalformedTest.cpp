// Damaged pictures: each must raise an Exception naming the picture and the
// fault, never read outside the data (the sanitizer build checks that too).

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <functional>

#include "PictureBytes.h"
#include "forms/PictureCodecs.h"

using namespace picture_bytes;

namespace {
// A valid 2 x 2, 4-bit bitmap with a 2-colour palette.
Dib SmallDib() {
  Dib dib = MakeDib(2, 2, 4, {0x000000, 0xFFFFFF});
  // A count of zero would stand for all sixteen colours of a 4-bit picture, though only two are
  // stored.
  dib.colours_used = 2;
  // Two 4-bit pixels fill one byte, padded to a four-byte row. The explicit length keeps the NULs,
  // which would otherwise end the string. The bottom row comes first and holds colours 0, 1; the
  // top row holds 1, 0.
  dib.pixels = std::string("\x01\0\0\0\x10\0\0\0", 8);
  return dib;
}

// The mask has one bit a pixel and rows padded to four bytes, so 2 rows take 8 bytes. The image is
// then 40 + 8 + 8 + 8 = 64 bytes and the whole icon 86.
std::string SmallIcon() { return Ico({IconImage(SmallDib(), std::string(8, '\0'))}); }

// Offsets in SmallIcon(): directory entry, then the image header.
constexpr std::size_t kEntrySize = 6 + 8;
// An offset of 0xFFFFFFF0 here plus the image's 64 bytes would wrap to 48 in 32-bit arithmetic,
// which lies inside the icon, so the bounds check must not add the two that way.
constexpr std::size_t kEntryOffset = 6 + 12;
// Right only for an icon of one image, whose data follows the single directory entry. The height
// field is 8 bytes further on.
constexpr std::size_t kIconHeader = 6 + 16;

struct Case {
  const char* what;
  // Called when the test runs, so no picture is built while the table is initialised.
  std::function<std::string()> data;
  const char* message;  // expected within the exception's text
};

std::string Bmp2x2() { return Bmp(SmallDib()); }

// Changes its own copy, so calls can be nested to damage two fields. It writes four bytes even at
// a 16-bit field: clearing kPlanes clears the depth behind it too.
std::string Patched(std::string data, std::size_t at, std::uint32_t v) {
  Patch32(data, at, v);
  return data;
}

// The cuts depend on the 70 bytes of Bmp2x2(): 14 of file header, 40 of info header, 8 of palette
// and 8 of pixels. Ten bytes end inside the first header and 30 inside the second; sixteen claimed
// colours need 64 bytes where 16 remain. A change to SmallDib() moves these limits.
const Case kCases[] = {
    {"empty data", [] { return std::string(); }, "neither a BMP nor an ICO"},
    {"unknown format", [] { return std::string("GIF89a......"); }, "neither a BMP nor an ICO"},
    {"file header cut short", [] { return Bmp2x2().substr(0, 10); }, "file header is truncated"},
    {"info header cut short", [] { return Bmp2x2().substr(0, 30); }, "bitmap header is truncated"},
    {"unknown header size", [] { return Patched(Bmp2x2(), kHeaderSize, 44); },
     "unsupported bitmap header"},
    {"zero width", [] { return Patched(Bmp2x2(), kWidth, 0); }, "no pixels"},
    {"zero height", [] { return Patched(Bmp2x2(), kHeight, 0); }, "no pixels"},
    {"negative width", [] { return Patched(Bmp2x2(), kWidth, 0xFFFFFFFE); }, "no pixels"},
    {"huge width", [] { return Patched(Bmp2x2(), kWidth, 0x7FFFFFFF); }, "larger than"},
    {"most negative height", [] { return Patched(Bmp2x2(), kHeight, 0x80000000); }, "larger than"},
    {"wide picture with too little data",
     [] { return Patched(Patched(Bmp2x2(), kWidth, 4096), kBits, 32); }, "pixel data is truncated"},
    {"no colour planes", [] { return Patched(Bmp2x2(), kPlanes, 0); }, "colour planes"},
    {"sixteen-bit pixels",
     [] {
       std::string d = Bmp2x2();
       Patch16(d, kBits, 16);
       return d;
     },
     "unsupported depth"},
    {"run-length compression", [] { return Patched(Bmp2x2(), kCompression, 2); }, "compressed"},
    {"colour masks on 4-bit pixels", [] { return Patched(Bmp2x2(), kCompression, 3); },
     "colour masks"},
    {"palette larger than the depth allows", [] { return Patched(Bmp2x2(), kColoursUsed, 17); },
     "too large"},
    {"palette cut short",
     [] { return Patched(Bmp2x2(), kColoursUsed, 16).substr(0, 14 + 40 + 20); },
     "palette is truncated"},
    {"colour index outside the palette",
     [] {
       std::string d = Bmp2x2();
       // This is the first byte of the top row: 0x0F makes its left pixel colour 0 and its right
       // one colour 15, where the palette ends at 1. The three bytes after it are padding and hold
       // no pixel.
       d[d.size() - 4] = '\x0F';
       return d;
     },
     "outside the palette"},
    {"pixel data cut short",
     [] {
       std::string d = Bmp2x2();
       // The lost byte is only padding of the last row, so rows must be present at their full
       // padded length.
       d.pop_back();
       return d;
     },
     "pixel data is truncated"},
    {"pixel offset past the end", [] { return Patched(Bmp2x2(), kPixelsAtField, 0xFFFFFFF0); },
     "pixel data is truncated"},
    {"icon header cut short", [] { return SmallIcon().substr(0, 5); }, "icon header is truncated"},
    {"icon with no images",
     [] {
       std::string d = SmallIcon();
       Patch16(d, 4, 0);
       return d;
     },
     "no images"},
    {"icon directory cut short", [] { return SmallIcon().substr(0, 12); },
     "icon directory is truncated"},
    {"icon image past the end", [] { return Patched(SmallIcon(), kEntryOffset, 0xFFFFFFF0); },
     "icon image is truncated"},
    {"icon image size past the end", [] { return Patched(SmallIcon(), kEntrySize, 0xFFFFFFFF); },
     "icon image is truncated"},
    {"icon mask missing",
     [] {
       std::string d = SmallIcon();
       d.resize(d.size() - 8);
       // The entry has to shrink from 64 to 56 bytes with the data; otherwise the image would run
       // past the end of the file, which is a different fault.
       Patch32(d, kEntrySize, 40 + 8 + 8);
       return d;
     },
     "transparency mask is truncated"},
    {"icon image one row high", [] { return Patched(SmallIcon(), kIconHeader + 8, 1); },
     "no pixels"},
    {"icon image stored top-down", [] { return Patched(SmallIcon(), kIconHeader + 8, 0xFFFFFFFC); },
     "negative height"},
    {"icon image in PNG form",
     [] {
       std::string d = SmallIcon();
       // Four bytes replace four, so the directory's size and offset still fit the data.
       d.replace(kIconHeader, 4, "\x89PNG");
       return d;
     },
     "PNG"},
};

class MalformedPicture : public testing::TestWithParam<Case> {};

TEST_P(MalformedPicture, RaisesANamedError) {
  const Case& c = GetParam();
  try {
    DecodePicture(c.data(), "broken.pic");
    // FAIL() records the failure and returns from the test. An exception of another type misses
    // the handler below and is reported by GoogleTest itself.
    FAIL() << c.what << ": decoded without an error";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("'broken.pic'"), String::npos) << e.Message();
    EXPECT_NE(e.Message().find(c.message), String::npos) << c.what << ": " << e.Message();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedPicture, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param_info) {
                           // GoogleTest wants unique names of letters, digits and underscores:
                           // "zero width" becomes zero_width, so descriptions that differ only in
                           // punctuation would clash.
                           std::string name;
                           for (const char* p = param_info.param.what; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

TEST(MalformedPicture, ValidSamplesDecode) {
  // The cases above break these; unbroken they must decode.
  EXPECT_EQ(DecodePicture(Bmp2x2(), "ok.bmp").Width, 2);
  // The icon's header stores 4, picture and mask together, so this also checks the halving.
  EXPECT_EQ(DecodePicture(SmallIcon(), "ok.ico").Height, 2);
}
}  // namespace

namespace {

// An icon whose directory has `entries` entries, all pointing at one
// width x width, 1-bit image.
std::string IconOfManyEntries(unsigned entries, int width) {
  Dib dib = MakeDib(width, width, 1, {0x000000, 0xFFFFFF});
  // Rows of 1-bit pixels are padded to 32 bits: 4096 pixels take 512 bytes. The mask has the same
  // depth and so the same row size.
  const std::size_t row = static_cast<std::size_t>((width + 31) / 32 * 4);
  dib.pixels.assign(row * static_cast<std::size_t>(width), '\x55');
  const std::string image = IconImage(dib, std::string(row * static_cast<std::size_t>(width), '\0'));
  std::string out;
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, entries);
  // Every entry gets this same offset, just past the directory, so the file grows by only 16 bytes
  // an entry.
  const std::uint32_t offset = 6 + 16 * entries;
  for (unsigned i = 0; i < entries; ++i) {
    out += std::string(8, '\0');
    Put32(out, static_cast<std::uint32_t>(image.size()));
    Put32(out, offset);
  }
  return out + image;
}

TEST(MalformedIcon, ManyEntriesOfOneHugeImageAreRefusedBeforeAnyIsDecoded) {
  // 65,535 entries of one 4096 x 4096 image in about 5 MB once asked for
  // 65,535 decoded images of 64 MB each.
  const std::string data = IconOfManyEntries(65535, 4096);
  const auto began = std::chrono::steady_clock::now();
  for (const auto& decode : std::vector<std::function<void()>>{
           [&] { DecodePicture(data, "many.ico"); }, [&] { DecodeIcon(data, "many.ico"); }}) {
    try {
      decode();
      // Not FAIL(), which would return before the second decoder is tried.
      ADD_FAILURE() << "decoded";
    } catch (const Exception& error) {
      EXPECT_NE(error.Message().find("pixels in all"), String::npos) << error.Message();
    }
  }
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
  // A few entries of a large image are still an icon.
  EXPECT_EQ(DecodePicture(IconOfManyEntries(3, 512), "three.ico").Width, 512);
}

TEST(MalformedIcon, OnlyTheImageShownIsDecoded) {
  // The 32 x 32 image is shown; the broken 16 x 16 one beside it is never read.
  Dib shown = MakeDib(32, 32, 1, {0x000000, 0xFFFFFF});
  shown.pixels.assign(4 * 32, '\0');
  Dib broken = MakeDib(16, 16, 4, {0x000000});
  broken.colours_used = 1;
  broken.pixels.assign(8 * 16, '\x77');  // colour 7 of a one-colour palette
  // The broken image comes first, so a decoder that simply took the first entry would fail here.
  const std::string data = Ico({IconImage(broken, std::string(4 * 16, '\0')), IconImage(shown, std::string(4 * 32, '\0'))});
  EXPECT_EQ(DecodePicture(data, "mixed.ico").Width, 32);
  // DecodeIcon does reach the broken image, which shows that the data really is faulty.
  EXPECT_THROW(DecodeIcon(data, "mixed.ico"), Exception);
}

}  // namespace
