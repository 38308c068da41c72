#pragma once
// The About box: a layout only, with no handlers of its own.

#include "forms/Forms.h"

class TForm2 : public TForm {
 public:  // created from the layout
  TBevel* Bevel1 = nullptr;
  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label3 = nullptr;
  TLabel* Label4 = nullptr;
  TLabel* Label5 = nullptr;
  TLabel* Label6 = nullptr;
  TBitBtn* BitBtn1 = nullptr;
  TImage* Image1 = nullptr;

  explicit TForm2(TComponent* AOwner) : TForm(AOwner) {}
  String ClassName() const override { return "TForm2"; }
  static const TFormClass& ClassInfo();
};
