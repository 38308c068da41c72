/*
 * Pairs component names with the form's pointer members, in a table that also names the layout.
 */
#include "about_box/Unit2.h"

const TFormClass& TForm2::ClassInfo() {
  // Built once, on the first call; later calls return the same object.
  static const TFormClass info = TFormClass("TForm2", "Unit2.layout")
      .Field("Bevel1", &TForm2::Bevel1)
      .Field("Label1", &TForm2::Label1)
      .Field("Label2", &TForm2::Label2)
      .Field("Label3", &TForm2::Label3)
      .Field("Label4", &TForm2::Label4)
      .Field("Label5", &TForm2::Label5)
      .Field("Label6", &TForm2::Label6)
      .Field("BitBtn1", &TForm2::BitBtn1)
      .Field("Image1", &TForm2::Image1);
  return info;
}
