// The Power button: open the CD device, check for a disc, show the disc's
// track count and total time, and start polling.

#include "disc/TimeCode.h"
#include "main_window/Unit1.h"

void TForm1::BitBtn1Click(TObject*) {
  Screen->Cursor = crHourGlass;
  MediaPlayer1->FileName = "";
  MediaPlayer1->Wait = true;
  try {
    MediaPlayer1->Open();
  } catch (...) {
    Application->MessageBox("Error opening your compact disc", "Disc", MB_ICONWARNING);
  }
  Screen->Cursor = crArrow;

  // Whatever the open did, the disc check alone decides what follows.
  if (DiscPresent()) {
    ShowDiscInfo();
    Timer1->Enabled = true;
  } else {
    Application->MessageBox("No disc inserted in CD-ROM drive.\nInsert disc and push Power again",
                            "ERROR", MB_ICONWARNING);
    MediaPlayer1->Close();
  }
}

void TForm1::ShowDiscInfo() {
  MediaPlayer1->TimeFormat = tfTMSF;
  const int n = MediaPlayer1->Tracks;
  const int v = MediaPlayer1->Length;  // packed MSF
  TrackCount->Caption = IntToStr(n);
  TotalTime->Caption = MinSecText(MsfMinutes(v), MsfSeconds(v));
}
