// Four times a second: show where the disc is, or notice that it has gone.

#include "disc/TimeCode.h"
#include "main_window/Unit1.h"

void TForm1::Timer1Timer(TObject*) {
  if (DiscPresent()) {
    ShowTrackInfo();
    ShowPlayTimes();
    return;
  }
  Timer1->Enabled = false;
  MediaPlayer1->Close();
  TrackNumber->Caption = "0";
  TrackLength->Caption = "00:00";
  TrackTime->Caption = "00:00";
  TrackCount->Caption = "0";
  TotalTime->Caption = "00:00";
  CDTime->Caption = "00:00";
  LastTrack = 0;
}

// The track's number and length, asked of the device only when it changed.
void TForm1::ShowTrackInfo() {
  MediaPlayer1->TimeFormat = tfTMSF;
  const int p = MediaPlayer1->Position;
  const int Track = TmsfTrack(p);
  if (Track == LastTrack) return;
  LastTrack = Track;
  const int v = MediaPlayer1->TrackLength[Track];  // packed MSF
  TrackNumber->Caption = IntToStr(Track);
  TrackLength->Caption = MinSecText(MsfMinutes(v), MsfSeconds(v));
}

// The time into the track and into the disc. The device is left in TMSF,
// where the media bar's Next and Prev move by track.
void TForm1::ShowPlayTimes() {
  MediaPlayer1->TimeFormat = tfTMSF;
  const int p = MediaPlayer1->Position;  // packed TMSF
  TrackTime->Caption = MinSecText(TmsfMinutes(p), TmsfSeconds(p));
  MediaPlayer1->TimeFormat = tfMSF;
  const int q = MediaPlayer1->Position;  // packed MSF from the disc's start
  CDTime->Caption = MinSecText(MsfMinutes(q), MsfSeconds(q));
  MediaPlayer1->TimeFormat = tfTMSF;
}
