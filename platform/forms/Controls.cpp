/*
 * Implements the tree of visible controls: bounds, inherited font and colour, painting, hit
 * testing and clicks. Setters store a value and call Invalidate, which tells the backend about a
 * showing form and the accessibility watcher about the control. A window control paints its
 * children in list order and searches them backwards, so the one painted last is hit first. The
 * parent link is separate from ownership, which decides who frees a control.
 */
#include "forms/Controls.h"

#include <algorithm>

#include "forms/Accessibility.h"
#include "forms/Forms.h"
#include "forms/Layout.h"
#include "forms/Scaling.h"
#include "forms/UiBackend.h"
#include "setup/Setup.h"

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

// Leaves the parent's list, which would otherwise keep painting and searching a freed control.
TControl::~TControl() { SetParent(nullptr); }

// Children are owned components, freed by the owner after this control's
// own members are gone: let go of them first so they do not reach back.
TWinControl::~TWinControl() {
  // With a null parent, the SetParent call in the child's destructor returns at once.
  for (TControl* child : controls_) child->parent_ = nullptr;
}

void TControl::SetBounds(int left, int top, int width, int height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Invalidate();
}

void TControl::ChangeScale(int numerator, int denominator) {
  const int left = MulDiv(left_, numerator, denominator);
  const int top = MulDiv(top_, numerator, denominator);
  // Edges are scaled and the size taken from them, so neighbours that touch still touch after
  // rounding. At 3/2, left 10 and width 20 give 15 to 45, and a neighbour at 30 moves to 45.
  const int right = MulDiv(left_ + width_, numerator, denominator);
  const int bottom = MulDiv(top_ + height_, numerator, denominator);
  SetBounds(left, top, right - left, bottom - top);
  // An inherited font is left alone: it is scaled where it is defined.
  if (!parent_font_) ScaleFont(font_, numerator, denominator);
}

void TControl::SetCaption(const String& text) {
  if (text == caption_) return;
  caption_ = text;
  CaptionChanged();
  Invalidate();
}

void TControl::SetEnabled(const bool& v) {
  if (v == enabled_) return;
  enabled_ = v;
  Invalidate();
}

void TControl::SetVisible(const bool& v) {
  if (v == visible_) return;
  visible_ = v;
  Invalidate();
}

void TControl::SetColor(const TColor& v) {
  color_ = v;
  // A colour of its own ends inheritance, even when it equals the parent's.
  parent_color_ = false;
  Invalidate();
}

const TFont& TControl::EffectiveFont() const {
  // Climbs until a control has its own font or no parent; a topmost control uses its own font
  // whatever the flag says.
  if (parent_font_ && parent_) return parent_->EffectiveFont();
  return font_;
}

TColor TControl::EffectiveColor() const {
  if (parent_color_ && parent_) return parent_->EffectiveColor();
  return color_;
}

void TControl::SetParent(TWinControl* const& parent) {
  // Setting the same parent again keeps the control's place in the list, and with it the painting
  // order.
  if (parent == parent_) return;
  if (parent_) {
    auto& siblings = parent_->controls_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  parent_ = parent;
  // A new child goes to the end, so it is painted over its siblings.
  if (parent_) parent_->controls_.push_back(this);
}

TPoint TControl::ClientOrigin() const {
  TPoint p{left_, top_};
  // Stops below the topmost control, whose own position is not added. A control at 5 in a panel at
  // 20 with client offset 2 gives 27.
  for (const TWinControl* up = parent_; up && up->GetParent(); up = up->GetParent()) {
    const TPoint offset = up->ClientOffset();
    p.X += up->GetLeft() + offset.X;
    p.Y += up->GetTop() + offset.Y;
  }
  return p;
}

TForm* TControl::OwningForm() const {
  const TControl* top = this;
  while (top->GetParent()) top = top->GetParent();
  // Null when the topmost parent is not a form, as for a control not yet placed on one; callers
  // test for that.
  return dynamic_cast<TForm*>(const_cast<TControl*>(top));
}

bool TControl::Loading() const {
  const TForm* form = OwningForm();
  return form && form->IsLoading();
}

void TControl::Invalidate() {
  TForm* form = OwningForm();
  // The backend hears only of a form that is showing; the watcher below is told in either case.
  if (form && form->Showing() && GetUiBackend()) GetUiBackend()->FormChanged(*form);
  if (TAccessibilityWatcher* watcher = platform::CurrentAccessibility()) watcher->ControlChanged(*this);
}

void TControl::Paint(TCanvas&) {}

void TControl::MouseDown(int, int) { pressed_ = true; }

void TControl::MouseUp(int x, int y) {
  const bool was_pressed = pressed_;
  // Cleared before Click, so a repaint from the handler shows the button released.
  pressed_ = false;
  // A click needs both the press and a release inside the box. The far edges are outside: at width
  // 75, x = 74 clicks and 75 does not.
  if (was_pressed && x >= 0 && y >= 0 && x < width_ && y < height_) Click();
}

void TControl::Click() {
  if (enabled_ && OnClick) OnClick(this);
}

bool TControl::SetLayoutProperty(const String& name, const LayoutValue& value) {
  // Bounds, Enabled and Visible are stored without a repaint notice, unlike Caption and Color,
  // which use their setters. Color and the font properties switch inheritance off, so a
  // ParentColor or ParentFont that comes later in the layout has the last word.
  if (name == "Left") left_ = value.AsInt();
  else if (name == "Top") top_ = value.AsInt();
  else if (name == "Width") width_ = value.AsInt();
  else if (name == "Height") height_ = value.AsInt();
  else if (name == "Caption") SetCaption(value.AsText());
  else if (name == "Enabled") enabled_ = value.AsBool();
  else if (name == "Visible") visible_ = value.AsBool();
  else if (name == "Color") SetColor(StringToColor(value.AsIdentifier()));
  else if (name == "ParentColor") parent_color_ = value.AsBool();
  else if (name == "ParentFont") parent_font_ = value.AsBool();
  else if (name == "TabOrder") TabOrder = value.AsInt();
  else if (name == "TabStop") TabStop = value.AsBool();
  else if (SetFontProperty(font_, name, value)) parent_font_ = false;
  else return TComponent::SetLayoutProperty(name, value);
  return true;
}

bool SetFontProperty(TFont& font, const String& name, const LayoutValue& value) {
  if (name == "Font.Name") {
    font.Name = value.AsText();
  } else if (name == "Font.Height") {
    font.Height = value.AsInt();
  } else if (name == "Font.Color") {
    font.Color = StringToColor(value.AsIdentifier());
  } else if (name == "Font.Charset") {
    const String charset = value.AsIdentifier();
    if (charset == "ANSI_CHARSET") font.Charset = 0;
    else if (charset == "DEFAULT_CHARSET") font.Charset = 1;
    else throw Exception("line " + IntToStr(value.line) + ": unknown character set '" + charset + "'");
  } else if (name == "Font.Style") {
    // Both are cleared first because the set is the whole style: an empty set gives plain text.
    font.Bold = font.Italic = false;
    for (const String& style : value.AsSet()) {
      if (style == "fsBold") font.Bold = true;
      else if (style == "fsItalic") font.Italic = true;
      else throw Exception("line " + IntToStr(value.line) + ": unknown font style '" + style + "'");
    }
  } else {
    // Not a font property: the caller goes on to look for the name elsewhere.
    return false;
  }
  return true;
}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TControl* TWinControl::ControlAt(int x, int y) const {
  // x and y are in this control's coordinates; taking off the client offset brings them to those
  // of the children's bounds.
  const TPoint offset = ClientOffset();
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    TControl* c = *it;
    // Answers a direct child, not one nested deeper, and a disabled child still counts as hit.
    if (c->GetVisible() && c->BoundsRect().Contains(x - offset.X, y - offset.Y)) return c;
  }
  return nullptr;
}

void TWinControl::Paint(TCanvas& canvas) { PaintChildren(canvas); }

void TWinControl::PaintChildren(TCanvas& canvas) {
  const TPoint offset = ClientOffset();
  for (TControl* c : controls_) {
    if (!c->GetVisible()) continue;
    TRect box = c->BoundsRect();
    // Child bounds start at the client area, so the offset is added: with offset 2, a child from
    // 10 to 30 is painted at 12 to 32.
    box.Left += offset.X;
    box.Right += offset.X;
    box.Top += offset.Y;
    box.Bottom += offset.Y;
    // Each child paints from 0, 0 of its own box. Restore must match every Enter, or the next
    // child would be placed relative to this one.
    canvas.Enter(box);
    c->Paint(canvas);
    canvas.Restore();
  }
}
