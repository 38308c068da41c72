/*
 * Draws bevel lines and pictures, and runs a periodic callback on the event loop of the installed
 * setup. The layout loader feeds these components through SetLayoutProperty, which takes the names
 * it knows and passes the rest to the base class. Loaded then finishes what depends on several
 * properties at once: the picture's box and the start of the timer. The timer's id and its loop
 * are kept as a pair, set and cleared together in Restart.
 */
#include "forms/ExtCtrls.h"

#include "forms/Layout.h"
#include "forms/Scaling.h"
#include "setup/Setup.h"

TBevel::TBevel(TComponent* AOwner) : TControl(AOwner) {}

// A raised bevel is a lowered one with the two colours swapped, so the shapes below are written
// once.
void TBevel::Paint(TCanvas& canvas) {
  const int w = GetWidth();
  const int h = GetHeight();
  const TColor dark = Style == bsLowered ? clBtnShadow : clBtnHighlight;
  const TColor light = Style == bsLowered ? clBtnHighlight : clBtnShadow;
  switch (Shape) {
    case bsBox:
      canvas.Line(0, 0, w - 1, 0, dark);
      canvas.Line(0, 0, 0, h - 1, dark);
      canvas.Line(0, h - 1, w - 1, h - 1, light);
      canvas.Line(w - 1, 0, w - 1, h - 1, light);
      break;
    // Two outlines one pixel apart make a groove: with w = 10 the dark verticals are at 0 and 8,
    // the light ones at 1 and 9.
    case bsFrame:
      canvas.Line(0, 0, w - 2, 0, dark);
      canvas.Line(0, 0, 0, h - 2, dark);
      canvas.Line(0, h - 2, w - 2, h - 2, dark);
      canvas.Line(w - 2, 0, w - 2, h - 2, dark);
      canvas.Line(1, 1, w - 3, 1, light);
      canvas.Line(1, 1, 1, h - 3, light);
      canvas.Line(0, h - 1, w - 1, h - 1, light);
      canvas.Line(w - 1, 0, w - 1, h - 1, light);
      break;
    case bsTopLine:
      canvas.Line(0, 0, w - 1, 0, dark);
      canvas.Line(0, 1, w - 1, 1, light);
      break;
    case bsBottomLine:
      canvas.Line(0, h - 2, w - 1, h - 2, dark);
      canvas.Line(0, h - 1, w - 1, h - 1, light);
      break;
    case bsLeftLine:
      canvas.Line(0, 0, 0, h - 1, dark);
      canvas.Line(1, 0, 1, h - 1, light);
      break;
    case bsRightLine:
      canvas.Line(w - 2, 0, w - 2, h - 1, dark);
      canvas.Line(w - 1, 0, w - 1, h - 1, light);
      break;
    case bsSpacer:
      break;
  }
}

// Names are matched exactly. A bad value throws with its layout line, while an unknown property
// goes to the base class, whose false result TForm::ApplyProperties turns into an error.
bool TBevel::SetLayoutProperty(const String& name, const LayoutValue& value) {
  if (name == "Shape") {
    static const std::pair<const char*, TBevelShape> shapes[] = {
        {"bsBox", bsBox},           {"bsFrame", bsFrame},         {"bsTopLine", bsTopLine},
        {"bsBottomLine", bsBottomLine}, {"bsLeftLine", bsLeftLine}, {"bsRightLine", bsRightLine},
        {"bsSpacer", bsSpacer}};
    const String shape = value.AsIdentifier();
    for (const auto& [text, s] : shapes)
      if (shape == text) {
        Shape = s;
        return true;
      }
    throw Exception("line " + IntToStr(value.line) + ": unknown bevel shape '" + shape + "'");
  }
  if (name == "Style") {
    const String style = value.AsIdentifier();
    if (style == "bsLowered") Style = bsLowered;
    else if (style == "bsRaised") Style = bsRaised;
    else throw Exception("line " + IntToStr(value.line) + ": unknown bevel style '" + style + "'");
    return true;
  }
  return TControl::SetLayoutProperty(name, value);
}

TImage::TImage(TComponent* AOwner) : TControl(AOwner) {}

void TImage::Paint(TCanvas& canvas) {
  // Drawn at its own size at the top-left; the rest of the box shows through.
  canvas.Draw(0, 0, Picture);
}

bool TImage::SetLayoutProperty(const String& name, const LayoutValue& value) {
  if (name == "AutoSize") AutoSize = value.AsBool();
  else if (name == "Stretch") Stretch = value.AsBool();
  else if (name == "Center") Center = value.AsBool();
  else if (name == "Picture" || name == "Icon") {
    Picture = LoadPicture(value.AsText());
  } else {
    return TControl::SetLayoutProperty(name, value);
  }
  return true;
}

// InitFromLayout scales before it calls Loaded, so an AutoSize image takes its box from the
// enlarged picture.
void TImage::ChangeScale(int numerator, int denominator) {
  TControl::ChangeScale(numerator, denominator);
  Picture = ScaleBitmap(Picture, numerator, denominator);
}

// Waits for the whole layout because AutoSize and Picture may come in either order. An empty
// picture keeps the box the layout gave.
void TImage::Loaded() {
  if (AutoSize && !Picture.Empty())
    SetBounds(GetLeft(), GetTop(), Picture.Width, Picture.Height);
}

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {}

// The loop's callback holds a bare pointer to this timer, so it must be removed here. If the loop
// is already gone, the lock fails and nothing is left to remove.
TTimer::~TTimer() {
  if (auto loop = loop_.lock()) loop->RemoveTimer(timer_);
}

void TTimer::SetEnabled(const bool& v) {
  if (v == enabled_) return;
  enabled_ = v;
  Restart();
}

// A new interval starts the wait afresh, as Restart removes the old registration and adds another.
void TTimer::SetInterval(const int& v) {
  if (v == interval_) return;
  interval_ = v;
  Restart();
}

void TTimer::Restart() {
  if (auto loop = loop_.lock()) loop->RemoveTimer(timer_);
  // Cleared before the early return, so a stopped timer keeps no stale id and Loaded can rely on 0
  // meaning not registered.
  timer_ = 0;
  loop_.reset();
  // An interval of zero or less keeps the timer off even while Enabled is true.
  if (!enabled_ || interval_ <= 0) return;
  // The loop of the setup installed now; the timer leaves it with the setup.
  const std::shared_ptr<events::EventLoop>& loop = platform::CurrentSetup().loop;
  if (!loop) platform::SetupLacks("loop");
  loop_ = loop;
  // OnTimer is looked up at each tick, so a handler bound later still runs.
  timer_ = loop->AddTimer(std::chrono::milliseconds(interval_), [this] {
    if (OnTimer) OnTimer(this);
  });
}

// Starts a timer whose layout kept the defaults, since no setter called Restart for it. With
// Interval = 500 in the layout, SetInterval has already registered it and this does nothing.
void TTimer::Loaded() {
  if (timer_ == 0) Restart();
}

bool TTimer::SetLayoutProperty(const String& name, const LayoutValue& value) {
  if (name == "Enabled") SetEnabled(value.AsBool());
  else if (name == "Interval") SetInterval(value.AsInt());
  else if (name == "Left" || name == "Top") value.AsInt();  // design-time place only
  else return TComponent::SetLayoutProperty(name, value);
  return true;
}
