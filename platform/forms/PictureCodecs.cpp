#include "forms/PictureCodecs.h"

#include <algorithm>
#include <cstdint>

#include "forms/Resources.h"

// Both formats store a device-independent bitmap (DIB): a header, an optional
// palette and rows of pixels padded to four bytes, bottom row first unless the
// height is negative. An icon adds a one-bit AND mask after the pixels and
// stores twice the image height in the header.
//
// Every size and offset read from the data is checked before it is used, in
// 64-bit arithmetic, so no input can make the decoder read outside it.

namespace {

// Pictures for a desktop program's windows; anything larger is damaged data,
// and refusing it keeps a bad header from asking for gigabytes.
constexpr std::int64_t kMaxSide = 4096;

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;

class Bytes {
 public:
  Bytes(std::string_view data, const String& name) : data_(data), name_(name) {}

  [[noreturn]] void Fail(const String& why) const {
    throw Exception("Picture '" + name_ + "': " + why);
  }

  std::size_t Size() const { return data_.size(); }

  void Need(std::uint64_t at, std::uint64_t count, const char* what) const {
    if (at > data_.size() || count > data_.size() - at) Fail(String(what) + " is truncated");
  }

  std::uint8_t U8(std::size_t at) const { return static_cast<std::uint8_t>(data_[at]); }
  std::uint16_t U16(std::size_t at) const {
    return static_cast<std::uint16_t>(U8(at) | (U8(at + 1) << 8));
  }
  std::uint32_t U32(std::size_t at) const {
    return static_cast<std::uint32_t>(U16(at)) | (static_cast<std::uint32_t>(U16(at + 2)) << 16);
  }
  std::int32_t I32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }

  std::string_view View() const { return data_; }

 private:
  std::string_view data_;
  const String& name_;
};

// One colour channel of a BI_BITFIELDS mask: where it sits and how wide it is.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  static Channel From(std::uint32_t mask) {
    Channel c;
    c.mask = mask;
    if (mask == 0) return c;
    while (((mask >> c.shift) & 1u) == 0) ++c.shift;
    while (c.shift + c.bits < 32 && ((mask >> (c.shift + c.bits)) & 1u) != 0) ++c.bits;
    return c;
  }
  bool Contiguous() const {
    if (mask == 0) return true;
    const std::uint64_t run = ((std::uint64_t{1} << bits) - 1) << shift;
    return run == mask;
  }
  // Scales the channel's value to 0..255.
  std::uint32_t Read(std::uint32_t pixel) const {
    if (bits == 0) return 0;
    const std::uint64_t value = (pixel & mask) >> shift;
    const std::uint64_t top = (std::uint64_t{1} << bits) - 1;
    return static_cast<std::uint32_t>((value * 255 + top / 2) / top);
  }
};

struct DibLayout {
  int width = 0;
  int height = 0;  // of the image, without an icon's mask
  bool top_down = false;
  int bits = 0;
  std::vector<std::uint32_t> palette;  // 0xFFRRGGBB
  bool bitfields = false;
  Channel red, green, blue, alpha;
  std::uint64_t header_end = 0;  // first byte after header, masks and palette
};

std::uint64_t RowBytes(std::int64_t width, int bits) {
  return static_cast<std::uint64_t>((width * bits + 31) / 32) * 4;
}

DibLayout ReadDibHeader(const Bytes& in, std::uint64_t at, bool in_icon) {
  DibLayout dib;
  in.Need(at, 4, "bitmap header");
  const std::uint32_t header_size = in.U32(at);
  const bool core = header_size == 12;
  if (!core && header_size != 40 && header_size != 52 && header_size != 56 && header_size != 108 &&
      header_size != 124)
    in.Fail("unsupported bitmap header of " + IntToStr(header_size) + " bytes");
  in.Need(at, header_size, "bitmap header");

  std::int64_t width = 0;
  std::int64_t height = 0;
  int planes = 0;
  std::uint32_t compression = kBiRgb;
  std::uint64_t colours_used = 0;
  if (core) {
    width = in.U16(at + 4);
    height = in.U16(at + 6);
    planes = in.U16(at + 8);
    dib.bits = in.U16(at + 10);
  } else {
    width = in.I32(at + 4);
    height = in.I32(at + 8);
    planes = in.U16(at + 12);
    dib.bits = in.U16(at + 14);
    compression = in.U32(at + 16);
    colours_used = in.U32(at + 32);
  }
  if (planes != 1) in.Fail("bitmap has " + IntToStr(planes) + " colour planes, not 1");
  if (dib.bits != 1 && dib.bits != 4 && dib.bits != 8 && dib.bits != 24 && dib.bits != 32)
    in.Fail("unsupported depth of " + IntToStr(dib.bits) + " bits a pixel");

  if (height < 0) {
    if (in_icon) in.Fail("icon image has a negative height");
    dib.top_down = true;
    height = -height;
  }
  if (in_icon) height /= 2;  // the header counts the AND mask's rows too
  if (width <= 0 || height <= 0)
    in.Fail("bitmap has no pixels (" + IntToStr(width) + " x " + IntToStr(height) + ")");
  if (width > kMaxSide || height > kMaxSide)
    in.Fail("bitmap of " + IntToStr(width) + " x " + IntToStr(height) + " is larger than " +
            IntToStr(kMaxSide) + " x " + IntToStr(kMaxSide));
  dib.width = static_cast<int>(width);
  dib.height = static_cast<int>(height);

  std::uint64_t next = at + header_size;
  if (compression == kBiBitfields) {
    if (dib.bits != 32) in.Fail("colour masks are only read for 32-bit pixels");
    dib.bitfields = true;
    std::uint64_t masks = at + 40;
    if (header_size == 40) {
      in.Need(next, 12, "colour masks");
      next += 12;
    }
    dib.red = Channel::From(in.U32(masks));
    dib.green = Channel::From(in.U32(masks + 4));
    dib.blue = Channel::From(in.U32(masks + 8));
    dib.alpha = header_size >= 56 ? Channel::From(in.U32(masks + 12)) : Channel{};
    for (const Channel* c : {&dib.red, &dib.green, &dib.blue, &dib.alpha})
      if (!c->Contiguous()) in.Fail("colour mask is not one run of bits");
  } else if (compression != kBiRgb) {
    in.Fail("compressed bitmaps (method " + IntToStr(compression) + ") are not supported");
  }

  if (dib.bits <= 8) {
    const std::uint64_t most = std::uint64_t{1} << dib.bits;
    const std::uint64_t count = colours_used == 0 ? most : colours_used;
    if (count > most)
      in.Fail("palette of " + IntToStr(static_cast<long long>(count)) +
              " colours is too large for " + IntToStr(dib.bits) + "-bit pixels");
    const std::uint64_t entry = core ? 3 : 4;
    in.Need(next, count * entry, "palette");
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::size_t p = static_cast<std::size_t>(next + i * entry);
      dib.palette.push_back(0xFF000000u | (std::uint32_t{in.U8(p + 2)} << 16) |
                            (std::uint32_t{in.U8(p + 1)} << 8) | in.U8(p));
    }
    next += count * entry;
  } else if (colours_used != 0) {
    // A palette hint for display on 256-colour screens; not used for pixels.
    const std::uint64_t skip = colours_used * 4;
    in.Need(next, skip, "palette");
    next += skip;
  }
  dib.header_end = next;
  return dib;
}

// Decodes the pixel rows at `at` into an opaque-or-alpha ARGB bitmap. Returns
// whether any pixel carried a non-zero alpha byte (32-bit data only).
bool ReadPixels(const Bytes& in, const DibLayout& dib, std::uint64_t at, TBitmap& out) {
  const std::uint64_t row_bytes = RowBytes(dib.width, dib.bits);
  in.Need(at, row_bytes * static_cast<std::uint64_t>(dib.height), "pixel data");
  out.Width = dib.width;
  out.Height = dib.height;
  out.Pixels.assign(static_cast<std::size_t>(dib.width) * dib.height, 0);
  bool any_alpha = false;
  for (int row = 0; row < dib.height; ++row) {
    const int y = dib.top_down ? row : dib.height - 1 - row;
    const std::size_t line =
        static_cast<std::size_t>(at + row_bytes * static_cast<std::uint64_t>(row));
    std::uint32_t* dst = &out.Pixels[static_cast<std::size_t>(y) * dib.width];
    for (int x = 0; x < dib.width; ++x) {
      if (dib.bits <= 8) {
        const std::size_t bit = static_cast<std::size_t>(x) * dib.bits;
        const int shift = 8 - dib.bits - static_cast<int>(bit % 8);
        const unsigned index = (in.U8(line + bit / 8) >> shift) & ((1u << dib.bits) - 1);
        if (index >= dib.palette.size())
          in.Fail("colour index " + IntToStr(index) + " is outside the palette of " +
                  IntToStr(static_cast<long long>(dib.palette.size())) + " colours");
        dst[x] = dib.palette[index];
      } else if (dib.bits == 24) {
        const std::size_t p = line + static_cast<std::size_t>(x) * 3;
        dst[x] = 0xFF000000u | (std::uint32_t{in.U8(p + 2)} << 16) |
                 (std::uint32_t{in.U8(p + 1)} << 8) | in.U8(p);
      } else {
        const std::uint32_t v = in.U32(line + static_cast<std::size_t>(x) * 4);
        std::uint32_t a = 0;
        if (dib.bitfields) {
          a = dib.alpha.mask != 0 ? dib.alpha.Read(v) : 0;
          dst[x] = (dib.red.Read(v) << 16) | (dib.green.Read(v) << 8) | dib.blue.Read(v);
        } else {
          a = v >> 24;
          dst[x] = v & 0x00FFFFFFu;
        }
        dst[x] |= a << 24;
        any_alpha = any_alpha || a != 0;
      }
    }
  }
  return any_alpha;
}

// 32-bit pixels whose alpha bytes are all zero were written without alpha.
void MakeOpaque(TBitmap& bitmap) {
  for (std::uint32_t& p : bitmap.Pixels) p |= 0xFF000000u;
}

TBitmap DecodeIconImage(const Bytes& in, std::uint64_t at) {
  const DibLayout dib = ReadDibHeader(in, at, true);
  TBitmap image;
  const bool has_alpha = ReadPixels(in, dib, dib.header_end, image);
  if (has_alpha) return image;  // the alpha channel supersedes the mask
  MakeOpaque(image);
  const std::uint64_t mask_at = dib.header_end + RowBytes(dib.width, dib.bits) * dib.height;
  const std::uint64_t mask_row = RowBytes(dib.width, 1);
  in.Need(mask_at, mask_row * dib.height, "transparency mask");
  for (int row = 0; row < dib.height; ++row) {
    const int y = dib.height - 1 - row;
    const std::size_t line = static_cast<std::size_t>(mask_at + mask_row * row);
    for (int x = 0; x < dib.width; ++x)
      if ((in.U8(line + x / 8) >> (7 - x % 8)) & 1u)
        image.Pixels[static_cast<std::size_t>(y) * dib.width + x] &= 0x00FFFFFFu;
  }
  return image;
}

bool LooksLikeBmp(std::string_view data) {
  return data.size() >= 2 && data[0] == 'B' && data[1] == 'M';
}

bool LooksLikeIcon(std::string_view data) {
  return data.size() >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0;
}

}  // namespace

TBitmap DecodeBmp(std::string_view data, const String& name) {
  const Bytes in(data, name);
  in.Need(0, 14, "file header");
  if (!LooksLikeBmp(data)) in.Fail("not a BMP file");
  const std::uint32_t pixels_at = in.U32(10);
  const DibLayout dib = ReadDibHeader(in, 14, false);
  TBitmap bitmap;
  if (!ReadPixels(in, dib, pixels_at, bitmap)) MakeOpaque(bitmap);
  return bitmap;
}

namespace {

// One image of an icon: where its bytes are, and its header.
struct IconEntry {
  std::string_view bytes;
  DibLayout dib;
};

// The icon's directory, every entry's bytes bounds-checked and its header
// read, without decoding a pixel. The sum of the images' pixels is capped,
// so a small file cannot claim gigabytes of decoded images.
std::vector<IconEntry> ReadIconDirectory(std::string_view data, const String& name) {
  const Bytes in(data, name);
  in.Need(0, 6, "icon header");
  if (!LooksLikeIcon(data)) in.Fail("not an icon file");
  const unsigned count = in.U16(4);
  if (count == 0) in.Fail("icon holds no images");
  in.Need(6, std::uint64_t{count} * 16, "icon directory");
  std::vector<IconEntry> entries;
  std::uint64_t total_pixels = 0;
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t entry = 6 + std::size_t{i} * 16;
    const std::uint32_t size = in.U32(entry + 8);
    const std::uint32_t offset = in.U32(entry + 12);
    in.Need(offset, size, "icon image");
    if (size >= 4 && data.substr(offset, 4) == "\x89PNG")
      in.Fail("PNG-compressed icon images are not supported");
    // The image is read from its own bytes, so it cannot run into the next one.
    const std::string_view bytes = data.substr(offset, size);
    const DibLayout dib = ReadDibHeader(Bytes(bytes, name), 0, true);
    total_pixels += static_cast<std::uint64_t>(dib.width) * static_cast<std::uint64_t>(dib.height);
    if (total_pixels > kMaxIconPixels)
      in.Fail("icon images hold more than " + IntToStr(static_cast<long long>(kMaxIconPixels)) + " pixels in all");
    entries.push_back({bytes, dib});
  }
  return entries;
}

TBitmap DecodeIconEntry(const IconEntry& entry, const String& name) {
  return DecodeIconImage(Bytes(entry.bytes, name), 0);
}

// The rule of PickIconImage, applied to the directory before decoding.
const IconEntry& PickIconEntry(const std::vector<IconEntry>& entries) {
  const IconEntry* best = &entries.front();
  for (const IconEntry& entry : entries) {
    if (entry.dib.width == 32 && entry.dib.height == 32) return entry;
    if (static_cast<long long>(entry.dib.width) * entry.dib.height >
        static_cast<long long>(best->dib.width) * best->dib.height)
      best = &entry;
  }
  return *best;
}

}  // namespace

std::vector<TBitmap> DecodeIcon(std::string_view data, const String& name) {
  std::vector<TBitmap> images;
  for (const IconEntry& entry : ReadIconDirectory(data, name)) images.push_back(DecodeIconEntry(entry, name));
  return images;
}

const TBitmap& PickIconImage(const std::vector<TBitmap>& images) {
  const TBitmap* best = &images.front();
  for (const TBitmap& image : images) {
    if (image.Width == 32 && image.Height == 32) return image;
    if (static_cast<long long>(image.Width) * image.Height >
        static_cast<long long>(best->Width) * best->Height)
      best = &image;
  }
  return *best;
}

TBitmap DecodePicture(std::string_view data, const String& name) {
  if (LooksLikeBmp(data)) return DecodeBmp(data, name);
  if (LooksLikeIcon(data)) return DecodeIconEntry(PickIconEntry(ReadIconDirectory(data, name)), name);
  throw Exception("Picture '" + name + "': neither a BMP nor an ICO file");
}

TBitmap LoadPicture(const String& resource_name) {
  return DecodePicture(FindResource(resource_name), resource_name);
}

std::vector<TBitmap> LoadIconImages(const String& resource_name) {
  return DecodeIcon(FindResource(resource_name), resource_name);
}

TBitmap WithTransparentBottomLeft(const TBitmap& bitmap) {
  TBitmap result = bitmap;
  if (result.Empty()) return result;
  const std::uint32_t key = bitmap.At(0, bitmap.Height - 1) & 0x00FFFFFFu;
  for (std::uint32_t& p : result.Pixels)
    if ((p & 0x00FFFFFFu) == key) p &= 0x00FFFFFFu;
  return result;
}
