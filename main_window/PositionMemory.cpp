// The window opens where it was last closed: its position lives in the
// machine-wide registry.

#include <memory>

#include "main_window/Unit1.h"

namespace {
const char* const kPositionKey = "SOFTWARE\\CD Quorvane 1.0\\Form";
}

void TForm1::FormCreate(TObject*) {
  Registry = new TRegistry;
  Registry->RootKey = HKEY_LOCAL_MACHINE;
  Registry->OpenKey(kPositionKey, true);
  try {
    // Both are read before either is applied: a missing or mistyped value
    // leaves the designed position.
    const int StoredLeft = Registry->ReadInteger("Left");
    const int StoredTop = Registry->ReadInteger("Top");
    Left = StoredLeft;
    Top = StoredTop;
  } catch (...) {
  }
}

void TForm1::FormClose(TObject*, TCloseAction&) {
  // A close that comes after the position was stored (the loop has not ended
  // yet) has nothing left to write with.
  if (!Registry) return;
  std::unique_ptr<TRegistry> Accessor(Registry);
  Registry = nullptr;
  try {
    Accessor->WriteInteger("Left", Left);
    Accessor->WriteInteger("Top", Top);
  } catch (const Exception& E) {
    // Reported, but a registry that cannot be written must not keep the
    // program from closing.
    Application->ShowException(&E);
  }
}
