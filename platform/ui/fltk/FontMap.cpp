#include "ui/fltk/FontMap.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>

#include "forms/Scaling.h"
#include "sysutils/Utf8.h"

namespace fltk_ui {
namespace {
// FLTK's Xft names start with a style letter: ' ' plain, 'B' bold,
// 'I' italic, 'P' bold italic.
constexpr Fl_Font kRegular = FL_FREE_FONT;
constexpr Fl_Font kBold = FL_FREE_FONT + 1;
constexpr Fl_Font kItalic = FL_FREE_FONT + 2;
constexpr Fl_Font kBoldItalic = FL_FREE_FONT + 3;
constexpr int kDefaultCharHeight = 11;
constexpr int kLargeFrom = 13;
// Pixels taken off the character height when the condensed face is missing.
int g_size_adjust = 0;

bool FontInstalled(const char* family) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
  if (!pattern) return false;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  // A face may carry several family names ("DejaVu Sans", "DejaVu Sans
  // Condensed"): any of them will do.
  bool same = false;
  FcChar8* found = nullptr;
  for (int i = 0; match && !same && FcPatternGetString(match, FC_FAMILY, i, &found) == FcResultMatch;
       ++i)
    same = FcStrCmpIgnoreCase(found, reinterpret_cast<const FcChar8*>(family)) == 0;
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return same;
}

// A negative layout height is the character height; a positive one is the
// whole cell, of which the classic font spends 2 of 13 pixels on leading.
int CharHeight(const TFont& font) {
  if (font.Height < 0) return -font.Height;
  if (font.Height > 0) return std::max(1, font.Height * 11 / 13);
  return kDefaultCharHeight;
}

// The font's resolution, and its character height as designed at 96 pixels
// per inch: the face rules below were fitted to the designed sizes, and a
// font enlarged for a finer screen follows them, enlarged.
int FontPixelsPerInch(const TFont& font) { return font.PixelsPerInch > 0 ? font.PixelsPerInch : 96; }
int DesignedCharHeight(const TFont& font) {
  return std::max(1, MulDiv(CharHeight(font), 96, FontPixelsPerInch(font)));
}

// The classic window font is a bitmap face: crisp black pixels. Ours is
// drawn the same way, fully hinted and without grey edges, whatever the
// desktop's own settings are.
void DrawCrisp(const char* family) {
  const String rule = String(R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><match target="font">
<test name="family"><string>)") + family + R"(</string></test>
<edit name="antialias" mode="assign"><bool>false</bool></edit>
<edit name="hinting" mode="assign"><bool>true</bool></edit>
<edit name="hintstyle" mode="assign"><const>hintfull</const></edit>
<edit name="autohint" mode="assign"><bool>false</bool></edit>
</match></fontconfig>)";
  FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(),
                                 reinterpret_cast<const FcChar8*>(rule.c_str()), FcFalse);
}
}  // namespace

void RegisterFonts() {
  static bool done = false;
  if (done) return;
  done = true;
  const bool condensed = FcInit() && FontInstalled("DejaVu Sans Condensed");
  DrawCrisp(condensed ? "DejaVu Sans Condensed" : "DejaVu Sans");
  g_size_adjust = condensed ? 0 : 1;
  if (condensed) {
    Fl::set_font(kRegular, " DejaVu Sans Condensed");
    Fl::set_font(kBold, "BDejaVu Sans Condensed");
    Fl::set_font(kItalic, "IDejaVu Sans Condensed");
    Fl::set_font(kBoldItalic, "PDejaVu Sans Condensed");
  } else {
    Fl::set_font(kRegular, " DejaVu Sans");
    Fl::set_font(kBold, "BDejaVu Sans");
    Fl::set_font(kItalic, "IDejaVu Sans");
    Fl::set_font(kBoldItalic, "PDejaVu Sans");
  }
}

FaceAndSize MapFont(const TFont& font) {
  Fl_Font face = kRegular;
  if (font.Bold && font.Italic) face = kBoldItalic;
  else if (font.Bold) face = kBold;
  else if (font.Italic) face = kItalic;
  int size = DesignedCharHeight(font) - g_size_adjust;
  // Above the 13-pixel line the classic bitmap faces run narrower for their
  // height than ours; nine tenths keeps big titles to their designed width.
  if (size > kLargeFrom) size = (size * 9 + 5) / 10;
  return {face, std::max(6, MulDiv(size, FontPixelsPerInch(font), 96))};
}

void SelectFont(const TFont& font) {
  const FaceAndSize mapped = MapFont(font);
  fl_font(mapped.face, mapped.size);
}

namespace {
int CellHeight(const TFont& font) {
  // The classic line: 13 pixels for an 11-pixel character, and a little more
  // leading as characters grow (24 for 19), whatever our face would take.
  const int character = DesignedCharHeight(font);
  const int cell = character + 2 + std::max(0, (character - 11) * 3 / 8);
  return MulDiv(cell, FontPixelsPerInch(font), 96);
}
}  // namespace

TSize MeasureText(const TFont& font, const String& utf8) {
  SelectFont(font);
  const double width = utf8.empty() ? 0.0 : fl_width(utf8.c_str(), static_cast<int>(utf8.size()));
  return {static_cast<int>(std::lround(width)), CellHeight(font)};
}

int Baseline(const TFont& font) {
  SelectFont(font);
  // The classic face has a 2-pixel descent where ours has 3; sitting the
  // baseline a pixel lower keeps capitals on the rows the layout expects.
  return CellHeight(font) - fl_descent() + 1;
}

String ToUtf8(const String& text) { return utf8::IsValid(text) ? text : utf8::FromLatin1(text); }

}  // namespace fltk_ui
