// File > Information, Help > About and File > Exit.

#include <memory>

#include "about_box/Unit2.h"
#include "main_window/Unit1.h"

void TForm1::Information1Click(TObject*) {
  Application->MessageBox("Programmed by Veskarin\nE-mail:veskarin@quorvane.example", "Author",
                          MB_ICONINFORMATION);
}

void TForm1::About1Click(TObject*) {
  // A fresh box each time, freed when it closes.
  std::unique_ptr<TForm2> AboutBox(TForm::Create<TForm2>(this));
  AboutBox->ShowModal();
}

void TForm1::Exit1Click(TObject*) { Close(); }
