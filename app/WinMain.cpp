// The program's entry point: set up the application, create the main window
// and run the message loop until the window has closed.

#include "forms/Forms.h"
#include "main_window/Unit1.h"
#include "sysutils/WinTypes.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  try {
    Application->Initialize();
    Application->Title = "CD Quorvane 1.0";
    Application->CreateForm(&Form1);
    Application->Run();
  } catch (Exception& exception) {
    Application->ShowException(&exception);
  }
  return 0;
}
