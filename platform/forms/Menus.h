#pragma once
// The main menu: a bar of items, each with a drop-down of items. "&" marks
// the access letter; "-" is a separator.

#include "forms/Classes.h"

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* AOwner);
  String ClassName() const override { return "TMenuItem"; }

  String Caption;
  bool Enabled = true;
  TNotifyEvent OnClick;
  std::vector<TMenuItem*> Items;  // owned by the form, listed here in order

  bool IsLine() const { return Caption == "-"; }
  void Click();
  bool SetLayoutProperty(const String& name, const LayoutValue& value) override;
};

class TMainMenu : public TComponent {
 public:
  explicit TMainMenu(TComponent* AOwner);
  String ClassName() const override { return "TMainMenu"; }
  std::vector<TMenuItem*> Items;
};

// The caption without "&" and the index of its access letter (-1 if none).
struct AccessText {
  String text;
  int underline = -1;
};
AccessText SplitAccessLetter(const String& caption);
