#pragma once
// Bevels, pictures and the timer.

#include <memory>

#include "events/EventLoop.h"
#include "forms/Controls.h"

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public TControl {
 public:
  explicit TBevel(TComponent* AOwner);
  String ClassName() const override { return "TBevel"; }
  TBevelShape Shape = bsBox;
  TBevelStyle Style = bsLowered;
  void Paint(TCanvas& canvas) override;
  bool SetLayoutProperty(const String& name, const LayoutValue& value) override;
};

class TImage : public TControl {
 public:
  explicit TImage(TComponent* AOwner);
  String ClassName() const override { return "TImage"; }
  bool AutoSize = false;
  bool Stretch = false;
  bool Center = false;
  TBitmap Picture;
  void Paint(TCanvas& canvas) override;
  bool SetLayoutProperty(const String& name, const LayoutValue& value) override;
  void Loaded() override;
  // The picture is enlarged with the box.
  void ChangeScale(int numerator, int denominator) override;
};

// Calls OnTimer every Interval milliseconds on the UI thread while Enabled.
// Setting Enabled to the value it already has changes nothing; an exception
// from a tick goes to the standard exception report and the timer stays on.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;
  String ClassName() const override { return "TTimer"; }

  bool GetEnabled() const { return enabled_; }
  void SetEnabled(const bool& v);
  Property<TTimer, bool, &TTimer::GetEnabled, &TTimer::SetEnabled> Enabled{this};
  int GetInterval() const { return interval_; }
  void SetInterval(const int& v);
  Property<TTimer, int, &TTimer::GetInterval, &TTimer::SetInterval> Interval{this};
  TNotifyEvent OnTimer;

  bool SetLayoutProperty(const String& name, const LayoutValue& value) override;
  void Loaded() override;

 private:
  void Restart();
  bool enabled_ = true;
  int interval_ = 1000;
  events::EventLoop::TimerId timer_ = 0;
  std::weak_ptr<events::EventLoop> loop_;  // the loop timer_ runs on
};
