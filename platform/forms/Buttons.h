#pragma once
// The bitmap button: a push button with a glyph left of its caption.

#include "forms/Controls.h"

// The face of a push button `w` x `h`: background and edges,
// raised, sunken while held `down`; the `focused` one wears the black frame of
// the default button and goes flat inside it when held down. Backends that
// draw push buttons of their own share it.
void PaintButtonFace(TCanvas& canvas, int w, int h, bool down, bool focused);
// The dotted focus rectangle, drawn over the caption.
void PaintFocusRect(TCanvas& canvas, int w, int h);

class TBitBtn : public TWinControl {
 public:
  explicit TBitBtn(TComponent* AOwner);
  String ClassName() const override { return "TBitBtn"; }

  // Two images side by side: normal, then disabled. The colour of the
  // bottom-left pixel is transparent.
  TBitmap Glyph;
  int NumGlyphs = 2;
  int Spacing = 4;
  int ModalResult = mrNone;
  bool Default = false;
  bool Cancel = false;
  String GlyphResource;

  void Paint(TCanvas& canvas) override;
  void MouseDown(int x, int y) override;
  void MouseUp(int x, int y) override;
  void Click() override;
  bool WantsFocus() const override { return true; }
  void KeyPress(int key) override;  // Enter and Space press the button
  bool SetLayoutProperty(const String& name, const LayoutValue& value) override;
  // The glyph's images are enlarged one by one, and the gap with them.
  void ChangeScale(int numerator, int denominator) override;
};
