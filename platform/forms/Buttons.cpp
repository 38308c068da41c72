/*
 * Draws a push button with an optional glyph and turns mouse and key input into a click. Paint
 * lays down the face, then glyph and caption, then the focus dots. The base class keeps pressed_
 * and calls Click on release; the overrides here add the disabled check and the repaint. Glyph is
 * one strip of NumGlyphs equal images: painting cuts one out, scaling cuts all, enlarges them and
 * joins them again.
 */
#include "forms/Buttons.h"

#include "forms/Forms.h"
#include "forms/Layout.h"
#include "forms/Scaling.h"

namespace {
constexpr int kEnter = 13;
constexpr int kSpace = 32;

// One of the glyph's side-by-side images.
TBitmap GlyphImage(const TBitmap& glyph, int index, int count) {
  // Also keeps the division below from a zero count; callers test the result with Empty or its
  // width.
  if (glyph.Empty() || count <= 0) return {};
  // A strip 32 wide with 2 images gives 16 each, so index 1 covers columns 16 to 32.
  const int width = glyph.Width / count;
  return CopyRect(glyph, {index * width, 0, (index + 1) * width, glyph.Height});
}

void DrawAccessText(TCanvas& canvas, int x, int y, const AccessText& text, const TFont& font) {
  canvas.TextOut(x, y, text.text, font);
  // A negative index means the caption has no access letter.
  if (text.underline < 0) return;
  // The text before the letter is measured to find where the line starts; the letter's own width
  // gives its length.
  const int before = canvas.TextExtent(text.text.substr(0, text.underline), font).cx;
  const int letter = canvas.TextExtent(text.text.substr(text.underline, 1), font).cx;
  const int base = y + canvas.TextExtent(text.text, font).cy - 1;
  canvas.Line(x + before, base, x + before + letter - 1, base, font.Color);
}
}  // namespace

void PaintButtonFace(TCanvas& canvas, int w, int h, bool down, bool focused) {
  canvas.FillRect({0, 0, w, h}, clBtnFace);
  // The focused button wears the black frame of the default button, its
  // edge one pixel inside it.
  const int e = focused ? 1 : 0;
  if (focused) {
    canvas.Line(0, 0, w - 1, 0, cl3DDkShadow);
    canvas.Line(0, 0, 0, h - 1, cl3DDkShadow);
    canvas.Line(0, h - 1, w - 1, h - 1, cl3DDkShadow);
    canvas.Line(w - 1, 0, w - 1, h - 1, cl3DDkShadow);
  }
  if (focused && down) {
    // Pressed, the default button goes flat inside its frame.
    canvas.Line(e, e, w - 1 - e, e, clBtnShadow);
    canvas.Line(e, e, e, h - 1 - e, clBtnShadow);
    canvas.Line(e, h - 1 - e, w - 1 - e, h - 1 - e, clBtnShadow);
    canvas.Line(w - 1 - e, e, w - 1 - e, h - 1 - e, clBtnShadow);
  } else {
    // Classic raised edge; sunken while the mouse holds it down.
    const TColor outer_light = down ? cl3DDkShadow : clBtnHighlight;
    // Pressing swaps light and dark in both rings, so the same eight lines draw the raised and the
    // sunken edge.
    const TColor outer_dark = down ? clBtnHighlight : cl3DDkShadow;
    const TColor inner_light = down ? clBtnShadow : cl3DLight;
    const TColor inner_dark = down ? cl3DLight : clBtnShadow;
    canvas.Line(e, e, w - 1 - e, e, outer_light);
    canvas.Line(e, e, e, h - 1 - e, outer_light);
    // The dark lines follow the light ones and so take the two corners they share, lower left and
    // upper right.
    canvas.Line(e, h - 1 - e, w - 1 - e, h - 1 - e, outer_dark);
    canvas.Line(w - 1 - e, e, w - 1 - e, h - 1 - e, outer_dark);
    // The inner ring lies one pixel further in: at 1 normally, at 2 inside the focus frame.
    canvas.Line(1 + e, 1 + e, w - 2 - e, 1 + e, inner_light);
    canvas.Line(1 + e, 1 + e, 1 + e, h - 2 - e, inner_light);
    canvas.Line(1 + e, h - 2 - e, w - 2 - e, h - 2 - e, inner_dark);
    canvas.Line(w - 2 - e, 1 + e, w - 2 - e, h - 2 - e, inner_dark);
  }
}

void PaintFocusRect(TCanvas& canvas, int w, int h) {
  // Every other pixel, inside the edge.
  for (int i = 4; i < w - 4; i += 2) {
    // Rows 4 and h - 5 are equally far from their edges: at height 25 they are 4 and 20.
    canvas.Pixel(i, 4, clBlack);
    canvas.Pixel(i, h - 5, clBlack);
  }
  for (int j = 4; j < h - 4; j += 2) {
    canvas.Pixel(4, j, clBlack);
    canvas.Pixel(w - 5, j, clBlack);
  }
}

TBitBtn::TBitBtn(TComponent* AOwner) : TWinControl(AOwner) { TabStop = true; }

void TBitBtn::Paint(TCanvas& canvas) {
  const int w = GetWidth();
  const int h = GetHeight();
  const bool down = pressed_;
  TForm* form = OwningForm();
  // Focus is read from the form at every paint; a button without a form is drawn unfocused.
  const bool focused = form && form->ActiveControl == this;
  PaintButtonFace(canvas, w, h, down, focused);

  const TFont& font = EffectiveFont();
  const AccessText text = SplitAccessLetter(GetCaption());
  const TSize text_size = canvas.TextExtent(text.text, font);
  const bool enabled = GetEnabled();
  // Image 1 is the disabled look; a glyph with a single image uses image 0 for both states.
  const TBitmap image = GlyphImage(Glyph, enabled || NumGlyphs < 2 ? 0 : 1, NumGlyphs);
  // Glyph left of the caption, Spacing pixels apart, the pair centred.
  const int glyph_width = image.Width;
  // The gap counts only between two things, so a glyph or caption alone is centred by itself.
  const int gap = glyph_width > 0 && !text.text.empty() ? Spacing : 0;
  const int total = glyph_width + gap + text_size.cx;
  const int shift = down ? 1 : 0;
  // An odd remainder rounds to the right: width 75 and total 50 leave 25, so x is 13, or 14 while
  // pressed.
  int x = (w - total + 1) / 2 + shift;
  if (!image.Empty()) canvas.Draw(x, (h - image.Height) / 2 + shift, image);
  x += glyph_width + gap;
  const int y = (h - text_size.cy) / 2 + shift;
  if (enabled) {
    DrawAccessText(canvas, x, y, text, font);
  } else {
    TFont etched = font;
    // The light copy is drawn first, one pixel down and right; the shadow copy over it makes the
    // caption look engraved.
    etched.Color = clBtnHighlight;
    DrawAccessText(canvas, x + 1, y + 1, text, etched);
    etched.Color = clBtnShadow;
    DrawAccessText(canvas, x, y, text, etched);
  }
  if (focused) PaintFocusRect(canvas, w, h);
}

void TBitBtn::MouseDown(int x, int y) {
  if (!GetEnabled()) return;
  TWinControl::MouseDown(x, y);
  Invalidate();
}

void TBitBtn::MouseUp(int x, int y) {
  if (!GetEnabled()) return;
  // This may run the click handler before returning, so the handler must not free the button:
  // Invalidate still follows.
  TWinControl::MouseUp(x, y);
  Invalidate();
}

void TBitBtn::Click() {
  if (!GetEnabled()) return;
  // Set on the form before the handler runs, so OnClick sees the result and can still change it.
  if (ModalResult != mrNone)
    if (TForm* form = OwningForm()) form->ModalResult = ModalResult;
  TWinControl::Click();
}

void TBitBtn::KeyPress(int key) {
  // Going through Click keeps the disabled check and the modal result the same as for the mouse.
  if (key == kEnter || key == kSpace) Click();
}

void TBitBtn::ChangeScale(int numerator, int denominator) {
  TWinControl::ChangeScale(numerator, denominator);
  Spacing = MulDiv(Spacing, numerator, denominator);
  // The gap is already scaled by now; only the images need a glyph to work on.
  if (Glyph.Empty() || NumGlyphs <= 0) return;
  // Each image on its own, so smoothing never mixes one into its neighbour.
  std::vector<TBitmap> images;
  for (int i = 0; i < NumGlyphs; ++i)
    images.push_back(ScaleBitmap(GlyphImage(Glyph, i, NumGlyphs), numerator, denominator));
  TBitmap joined;
  // The first image's size stands for all, as they were cut equal. If 16-pixel images come back 24
  // wide, two make a strip of 48 and the second starts at column 24.
  joined.Width = images.front().Width * NumGlyphs;
  joined.Height = images.front().Height;
  joined.Pixels.resize(static_cast<std::size_t>(joined.Width) * joined.Height);
  for (int i = 0; i < NumGlyphs; ++i)
    for (int y = 0; y < joined.Height; ++y)
      for (int x = 0; x < images[i].Width; ++x)
        joined.Pixels[static_cast<std::size_t>(y) * joined.Width + i * images[i].Width + x] =
            images[i].At(x, y);
  Glyph = std::move(joined);
}

bool TBitBtn::SetLayoutProperty(const String& name, const LayoutValue& value) {
  if (name == "Glyph") {
    GlyphResource = value.AsText();
    // The strip is stored whole and cut only when painted or scaled, so NumGlyphs may come before
    // or after Glyph in the layout.
    Glyph = WithTransparentBottomLeft(LoadPicture(GlyphResource));
  } else if (name == "NumGlyphs") {
    NumGlyphs = value.AsInt();
  } else if (name == "Spacing") {
    Spacing = value.AsInt();
  } else if (name == "ModalResult") {
    ModalResult = value.AsInt();
  } else if (name == "Default") {
    Default = value.AsBool();
  } else if (name == "Cancel") {
    Cancel = value.AsBool();
  } else if (name == "Layout") {
    // Checked but not stored, since Paint knows just this arrangement.
    if (value.AsIdentifier() != "blGlyphLeft")
      throw Exception("line " + IntToStr(value.line) + ": only blGlyphLeft is supported");
  } else {
    return TWinControl::SetLayoutProperty(name, value);
  }
  return true;
}
