/*
 * Draws labels and group boxes from their current caption, font and colour on each Paint, keeping
 * no measurements between calls. A label also reads its own properties from a layout, and refits
 * its box when its caption changes.
 */
#include "forms/StdCtrls.h"

#include "forms/Layout.h"
#include "forms/UiBackend.h"

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner) {}

void TLabel::CaptionChanged() {
  // While a layout loads, the stored size stands; later a new text resizes an
  // auto-sized label to fit it.
  if (!AutoSize || Loading() || !GetUiBackend()) return;
  const TSize size = GetUiBackend()->TextExtent(GetCaption(), EffectiveFont());
  // The top left corner stays put whatever the Alignment, so the box grows or shrinks to the right
  // and downwards.
  SetBounds(GetLeft(), GetTop(), size.cx, size.cy);
}

void TLabel::Paint(TCanvas& canvas) {
  const int width = GetWidth();
  const int height = GetHeight();
  if (!Transparent) canvas.FillRect({0, 0, width, height}, EffectiveColor());
  const String text = GetCaption();
  if (text.empty()) return;
  const TFont& font = EffectiveFont();
  int x = 0;
  if (Alignment != taLeftJustify) {
    const int text_width = canvas.TextExtent(text, font).cx;
    // Text wider than the box gets a negative x: centred, 50 pixels in a box of 40 start at -5 and
    // overhang both sides equally.
    x = Alignment == taRightJustify ? width - text_width : (width - text_width) / 2;
  }
  canvas.TextOut(x, 0, text, font);
}

// Returns true for a property handled here and leaves other names to TControl. An unknown
// alignment throws with the layout's line number, before Alignment is changed.
bool TLabel::SetLayoutProperty(const String& name, const LayoutValue& value) {
  if (name == "AutoSize") {
    AutoSize = value.AsBool();
  } else if (name == "Transparent") {
    Transparent = value.AsBool();
  } else if (name == "Alignment") {
    const String a = value.AsIdentifier();
    if (a == "taLeftJustify") Alignment = taLeftJustify;
    else if (a == "taRightJustify") Alignment = taRightJustify;
    else if (a == "taCenter") Alignment = taCenter;
    else throw Exception("line " + IntToStr(value.line) + ": unknown alignment '" + a + "'");
  } else {
    return TControl::SetLayoutProperty(name, value);
  }
  return true;
}

TGroupBox::TGroupBox(TComponent* AOwner) : TWinControl(AOwner) {}

void TGroupBox::Paint(TCanvas& canvas) {
  const int w = GetWidth();
  const int h = GetHeight();
  canvas.FillRect({0, 0, w, h}, EffectiveColor());
  // The etched frame starts half a text line down, so the caption sits on it.
  const TFont& font = EffectiveFont();
  const String caption = GetCaption();
  // An empty caption is measured as "0", so the frame sits at the height one line of text would
  // give it.
  const TSize text = canvas.TextExtent(caption.empty() ? String("0") : caption, font);
  const int top = text.cy / 2;
  // Two outlines one pixel apart make the etched look: the shadow first, then the highlight just
  // inside its top and left edges and just outside its bottom and right ones.
  canvas.Line(0, top, w - 2, top, clBtnShadow);
  canvas.Line(0, top, 0, h - 2, clBtnShadow);
  canvas.Line(0, h - 2, w - 2, h - 2, clBtnShadow);
  canvas.Line(w - 2, top, w - 2, h - 2, clBtnShadow);
  canvas.Line(1, top + 1, w - 3, top + 1, clBtnHighlight);
  canvas.Line(1, top + 1, 1, h - 3, clBtnHighlight);
  canvas.Line(0, h - 1, w - 1, h - 1, clBtnHighlight);
  canvas.Line(w - 1, top, w - 1, h - 1, clBtnHighlight);
  if (!caption.empty()) {
    // Painted after the frame to cut a gap in its top edge, with one pixel to spare on either side
    // of the text, which starts at 9.
    canvas.FillRect({8, 0, 8 + text.cx + 2, text.cy}, EffectiveColor());
    canvas.TextOut(9, 0, caption, font);
  }
  // Children come last, or the background fill would cover them.
  PaintChildren(canvas);
}
