#pragma once
// A small form for the backend tests: a button, a label, a timer and a
// two-menu main menu, each handler counting what reached it.

#include "forms/Forms.h"

class TTestForm : public TForm {
 public:
  TBitBtn* Button1 = nullptr;
  TLabel* Label1 = nullptr;
  TMainMenu* MainMenu1 = nullptr;
  TMenuItem* File1 = nullptr;
  TMenuItem* Open1 = nullptr;
  TMenuItem* N1 = nullptr;
  TMenuItem* Quit1 = nullptr;
  TMenuItem* Help1 = nullptr;
  TMenuItem* About1 = nullptr;

  void Button1Click(TObject*) { ++clicks; }
  void Open1Click(TObject*) { ++opens; }
  void Quit1Click(TObject*) { ++quits; }
  void About1Click(TObject*) { ++abouts; }
  void FormClose(TObject*, TCloseAction&) { ++closes; }

  int clicks = 0, opens = 0, quits = 0, abouts = 0, closes = 0;

  explicit TTestForm(TComponent* AOwner) : TForm(AOwner) {}
  String ClassName() const override { return "TTestForm"; }
  static const TFormClass& ClassInfo();
};

// Title and client size of the test form's layout.
inline constexpr const char* kTestFormTitle = "Backend Test";
inline constexpr int kTestFormWidth = 200;
inline constexpr int kTestFormHeight = 120;
