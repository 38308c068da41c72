#pragma once
// Labels and group boxes.

#include "forms/Controls.h"

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* AOwner);
  String ClassName() const override { return "TLabel"; }

  bool AutoSize = true;      // the box follows the text's size
  TAlignment Alignment = taLeftJustify;
  bool Transparent = false;  // opaque: fills its box before drawing text

  void Paint(TCanvas& canvas) override;
  bool SetLayoutProperty(const String& name, const LayoutValue& value) override;

 protected:
  void CaptionChanged() override;
};

// A panel with an etched frame and its caption on the top edge.
class TGroupBox : public TWinControl {
 public:
  explicit TGroupBox(TComponent* AOwner);
  String ClassName() const override { return "TGroupBox"; }
  void Paint(TCanvas& canvas) override;
};
