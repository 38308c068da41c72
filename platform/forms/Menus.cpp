/*
 * Gives menu items their click behaviour and layout properties, and splits captions into the shown
 * text and the access letter's position.
 */
#include "forms/Menus.h"

#include "forms/Layout.h"

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

void TMenuItem::Click() {
  if (Enabled && !IsLine() && OnClick) OnClick(this);
}

bool TMenuItem::SetLayoutProperty(const String& name, const LayoutValue& value) {
  if (name == "Caption") Caption = value.AsText();
  else if (name == "Enabled") Enabled = value.AsBool();
  else if (name == "ShortCut") {
    // Zero is accepted and ignored.
    if (value.AsInt() != 0) throw Exception("line " + IntToStr(value.line) + ": menu shortcuts are not supported");
  } else {
    // Other names go to the base class, whose result tells whether the property was taken.
    return TComponent::SetLayoutProperty(name, value);
  }
  return true;
}

TMainMenu::TMainMenu(TComponent* AOwner) : TComponent(AOwner) {}

AccessText SplitAccessLetter(const String& caption) {
  AccessText result;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    // "Save &As" gives "Save As" with underline 5. "&&" yields one plain "&", a trailing "&" stays
    // as text, and only the first marked letter counts.
    if (caption[i] == '&' && i + 1 < caption.size()) {
      ++i;
      if (caption[i] != '&' && result.underline < 0)
        result.underline = static_cast<int>(result.text.size());
    }
    result.text += caption[i];
  }
  return result;
}
