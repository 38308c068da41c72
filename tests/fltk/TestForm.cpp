/*
 * Supplies the test form as layout text and as a table that ties this text to the C++ class. The
 * text is registered as a resource during static initialisation, and ClassInfo refers to it by the
 * same resource name. Component and handler names in the layout have to match the strings given to
 * Field and Method, so a rename must be made in both places.
 */
#include "TestForm.h"

#include "forms/Resources.h"

namespace {
// The caption and client size are repeated as constants in the header, and the message box test
// clicks at Button1's middle, so changes here must be carried over there.
constexpr char kLayout[] = R"(object TestForm: TTestForm
  Left = 100
  Top = 80
  BorderIcons = [biSystemMenu, biMinimize]
  BorderStyle = bsSingle
  Caption = 'Backend Test'
  ClientHeight = 120
  ClientWidth = 200
  Color = clBtnFace
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Menu = MainMenu1
  OnClose = FormClose
  object Button1: TBitBtn
    Left = 10
    Top = 10
    Width = 75
    Height = 25
    Caption = '&Press'
    TabOrder = 0
    OnClick = Button1Click
  end
  object Label1: TLabel
    Left = 10
    Top = 50
    Width = 60
    Height = 13
    Caption = 'Some text'
  end
  object MainMenu1: TMainMenu
    object File1: TMenuItem
      Caption = '&File'
      object Open1: TMenuItem
        Caption = '&Open'
        OnClick = Open1Click
      end
      object N1: TMenuItem
        Caption = '-'
      end
      object Quit1: TMenuItem
        Caption = '&Quit'
        OnClick = Quit1Click
      end
    end
    object Help1: TMenuItem
      Caption = '&Help'
      object About1: TMenuItem
        Caption = '&About'
        OnClick = About1Click
      end
    end
  end
end
)";
// The size leaves out the literal's terminating zero, so that the resource holds the layout text
// alone.
const ResourceRegistrar kRegistered("FltkTestForm.layout",
                                    reinterpret_cast<const unsigned char*>(kLayout),
                                    sizeof(kLayout) - 1);
}  // namespace

const TFormClass& TTestForm::ClassInfo() {
  // Built on the first call and shared by later ones.
  static const TFormClass info = TFormClass("TTestForm", "FltkTestForm.layout")
      .Field("Button1", &TTestForm::Button1)
      .Field("Label1", &TTestForm::Label1)
      .Field("MainMenu1", &TTestForm::MainMenu1)
      .Field("File1", &TTestForm::File1)
      .Field("Open1", &TTestForm::Open1)
      .Field("N1", &TTestForm::N1)
      .Field("Quit1", &TTestForm::Quit1)
      .Field("Help1", &TTestForm::Help1)
      .Field("About1", &TTestForm::About1)
      .Method("Button1Click", &TTestForm::Button1Click)
      .Method("Open1Click", &TTestForm::Open1Click)
      .Method("Quit1Click", &TTestForm::Quit1Click)
      .Method("About1Click", &TTestForm::About1Click)
      .Method("FormClose", &TTestForm::FormClose);
  return info;
}
