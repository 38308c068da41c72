#pragma once
// Colours, fonts, pictures and the canvas that controls paint on. A UI
// backend supplies the canvas; controls paint themselves in their own
// coordinates, so the look is the same code on every backend.

#include <cstdint>
#include <memory>
#include <vector>

#include "sysutils/SysUtils.h"

// 0x00BBGGRR, or a system colour (high byte 0x80) resolved by ColorToRGB.
using TColor = std::int32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clScrollBar = static_cast<TColor>(0x80000000);
constexpr TColor clWindow = static_cast<TColor>(0x80000005);
constexpr TColor clWindowText = static_cast<TColor>(0x80000008);
constexpr TColor clHighlight = static_cast<TColor>(0x8000000D);
constexpr TColor clHighlightText = static_cast<TColor>(0x8000000E);
constexpr TColor clBtnFace = static_cast<TColor>(0x8000000F);
constexpr TColor clBtnShadow = static_cast<TColor>(0x80000010);
constexpr TColor clGrayText = static_cast<TColor>(0x80000011);
constexpr TColor clBtnText = static_cast<TColor>(0x80000012);
constexpr TColor clBtnHighlight = static_cast<TColor>(0x80000014);
constexpr TColor cl3DDkShadow = static_cast<TColor>(0x80000015);
constexpr TColor cl3DLight = static_cast<TColor>(0x80000016);
constexpr TColor clActiveCaption = static_cast<TColor>(0x80000002);
constexpr TColor clCaptionText = static_cast<TColor>(0x80000009);
constexpr TColor clMenu = static_cast<TColor>(0x80000004);
constexpr TColor clMenuText = static_cast<TColor>(0x80000007);

// The classic desktop scheme: system colours as plain 0x00BBGGRR.
TColor ColorToRGB(TColor color);
// Looks up a colour by its layout name ("clNavy"); throws Exception if unknown.
TColor StringToColor(const String& name);

struct TPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TSize {
  int cx = 0;
  int cy = 0;
  bool operator==(const TSize&) const = default;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;  // exclusive
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool Contains(int x, int y) const {
    return x >= Left && x < Right && y >= Top && y < Bottom;
  }
  bool operator==(const TRect&) const = default;
};

enum class TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };

struct TFont {
  String Name = "MS Sans Serif";
  int Height = -11;  // negative: character height in pixels
  TColor Color = clWindowText;
  bool Bold = false;
  bool Italic = false;
  int Charset = 1;  // DEFAULT_CHARSET
  // The screen resolution Height is meant for: 96 as designed, more once a
  // form was rescaled for a finer screen. Backends that pick faces by the
  // designed size divide by it.
  int PixelsPerInch = 96;
  bool operator==(const TFont&) const = default;
};

// A picture in memory: 0xAARRGGBB pixels, alpha 0 where transparent.
struct TBitmap {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint32_t> Pixels;
  std::uint32_t At(int x, int y) const { return Pixels[y * Width + x]; }
  bool Empty() const { return Width == 0 || Height == 0; }
};

// The part of `bitmap` inside `rect`, which must lie within it.
TBitmap CopyRect(const TBitmap& bitmap, const TRect& rect);

// Where a control paints. Coordinates are relative to the current origin;
// drawing outside the current clip rectangle is cut off.
class TCanvas {
 public:
  virtual ~TCanvas() = default;

  void FillRect(const TRect& rect, TColor color);
  // A one-pixel line from (x1,y1) to (x2,y2), both ends included; only
  // horizontal and vertical lines are needed by the controls.
  void Line(int x1, int y1, int x2, int y2, TColor color);
  void Pixel(int x, int y, TColor color) { Line(x, y, x, y, color); }
  // Text with its cell's top-left corner at (x, y).
  void TextOut(int x, int y, const String& text, const TFont& font);
  void Draw(int x, int y, const TBitmap& bitmap);
  virtual TSize TextExtent(const String& text, const TFont& font) = 0;

  // Moves the origin and narrows the clip for a nested control; Restore undoes
  // the last Enter.
  void Enter(const TRect& child);
  void Restore();
  TRect ClipRect() const;  // in current coordinates

 protected:
  struct State {
    TPoint origin;
    TRect clip;
  };
  explicit TCanvas(const TRect& device_bounds) { states_.push_back({{}, device_bounds}); }
  const State& Current() const { return states_.back(); }

  // Primitives in device coordinates, already clipped to `clip`.
  virtual void DeviceFill(const TRect& rect, std::uint32_t rgb) = 0;
  virtual void DeviceText(int x, int y, const String& text, const TFont& font,
                          std::uint32_t rgb, const TRect& clip) = 0;
  virtual void DeviceDraw(int x, int y, const TBitmap& bitmap, const TRect& clip) = 0;

 private:
  std::vector<State> states_;
};

// Decodes a picture kept as a resource (BMP or ICO, by content). Throws
// Exception naming the resource when the data is not a picture it reads.
TBitmap LoadPicture(const String& resource_name);
// Every image of an icon resource, in the order stored.
std::vector<TBitmap> LoadIconImages(const String& resource_name);
// Masks the colour of the bottom-left pixel, as button glyphs want.
TBitmap WithTransparentBottomLeft(const TBitmap& bitmap);
