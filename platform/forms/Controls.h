#pragma once
// Visual controls: a control has a box in its parent's client area, paints
// itself on a canvas in its own coordinates, and takes the mouse clicks that
// land in its box. Windowed controls hold child controls, painted in
// creation order (later ones on top).

#include "forms/Classes.h"
#include "forms/Graphics.h"

using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crHourGlass = -11;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

class TWinControl;
class TForm;

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;
  String ClassName() const override { return "TControl"; }

  int GetLeft() const { return left_; }
  void SetLeft(const int& v) { SetBounds(v, top_, width_, height_); }
  int GetTop() const { return top_; }
  void SetTop(const int& v) { SetBounds(left_, v, width_, height_); }
  int GetWidth() const { return width_; }
  void SetWidth(const int& v) { SetBounds(left_, top_, v, height_); }
  int GetHeight() const { return height_; }
  void SetHeight(const int& v) { SetBounds(left_, top_, width_, v); }
  virtual void SetBounds(int left, int top, int width, int height);
  Property<TControl, int, &TControl::GetLeft, &TControl::SetLeft> Left{this};
  Property<TControl, int, &TControl::GetTop, &TControl::SetTop> Top{this};
  Property<TControl, int, &TControl::GetWidth, &TControl::SetWidth> Width{this};
  Property<TControl, int, &TControl::GetHeight, &TControl::SetHeight> Height{this};

  String GetCaption() const { return caption_; }
  void SetCaption(const String& text);
  Property<TControl, String, &TControl::GetCaption, &TControl::SetCaption> Caption{this};

  bool GetEnabled() const { return enabled_; }
  void SetEnabled(const bool& v);
  Property<TControl, bool, &TControl::GetEnabled, &TControl::SetEnabled> Enabled{this};
  bool GetVisible() const { return visible_; }
  void SetVisible(const bool& v);
  Property<TControl, bool, &TControl::GetVisible, &TControl::SetVisible> Visible{this};

  TColor GetColor() const { return color_; }
  void SetColor(const TColor& v);
  Property<TControl, TColor, &TControl::GetColor, &TControl::SetColor> Color{this};

  // The control's own font; ParentFont controls follow their parent's.
  TFont* Font() { return &font_; }
  const TFont& EffectiveFont() const;
  bool ParentFont() const { return parent_font_; }
  // The colour the control fills its background with (its parent's when
  // ParentColor).
  TColor EffectiveColor() const;

  TWinControl* GetParent() const { return parent_; }
  void SetParent(TWinControl* const& parent);
  Property<TControl, TWinControl*, &TControl::GetParent, &TControl::SetParent> Parent{this};

  int TabOrder = -1;
  bool TabStop = false;
  TNotifyEvent OnClick;

  TRect BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }
  TPoint ClientOrigin() const;  // top-left of the client area in form coordinates
  TForm* OwningForm() const;

  virtual void Paint(TCanvas& canvas);
  // Mouse input in the control's coordinates. The default press-and-release
  // inside the box is a click.
  virtual void MouseDown(int x, int y);
  virtual void MouseUp(int x, int y);
  virtual void Click();
  virtual bool WantsFocus() const { return false; }

  // The parts of a control that assistive technologies show as push buttons
  // of their own (a media bar's buttons), in order; their boxes are in the
  // control's coordinates.
  struct AccessiblePart {
    String name;
    TRect box;
    bool enabled = true;
  };
  virtual std::vector<AccessiblePart> AccessibleParts() const { return {}; }
  // Presses a part as a click on it would; an index out of range does nothing.
  virtual void PressAccessiblePart(int index) { (void)index; }
  virtual void KeyPress(int key) { (void)key; }

  // Asks the form to repaint.
  void Invalidate();

  // Rescales the control by numerator / denominator as its form is created
  // on a screen of another resolution: its box (each edge rounded on its
  // own, so neighbours stay neighbours) and its own font. Controls with
  // pictures or drawn symbols enlarge those too.
  virtual void ChangeScale(int numerator, int denominator);

  bool SetLayoutProperty(const String& name, const LayoutValue& value) override;

 protected:
  virtual void CaptionChanged() {}
  bool Loading() const;
  bool pressed_ = false;

 private:
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  String caption_;
  bool enabled_ = true;
  bool visible_ = true;
  TColor color_ = clBtnFace;
  bool parent_color_ = true;
  TFont font_;
  bool parent_font_ = true;
  TWinControl* parent_ = nullptr;
  friend class TWinControl;  // detaches its children as it goes
};

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;
  String ClassName() const override { return "TWinControl"; }

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Control(int index) const { return controls_.at(index); }
  // The topmost visible child under a point of this control's client area.
  TControl* ControlAt(int x, int y) const;
  // Offset of the client area inside the control's box (a group box's frame).
  virtual TPoint ClientOffset() const { return {}; }

  void Paint(TCanvas& canvas) override;
  void PaintChildren(TCanvas& canvas);

 private:
  friend class TControl;
  std::vector<TControl*> controls_;
};

// The font and colour handling of a layout, shared by all controls:
// Font.Name, Font.Height, Font.Color, Font.Style, Font.Charset, ParentFont.
bool SetFontProperty(TFont& font, const String& name, const LayoutValue& value);
