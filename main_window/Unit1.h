#pragma once
// The main window: the media bar, the track and disc panels, the Power
// button, the menu and the polling timer. Its behaviour is in its handlers:
//   PositionMemory.cpp  FormCreate, FormClose
//   PowerCommand.cpp    BitBtn1Click, ShowDiscInfo
//   DiscPolling.cpp     Timer1Timer, ShowTrackInfo, ShowPlayTimes
//   MenuCommands.cpp    Information1Click, About1Click, Exit1Click
//   disc/DiscPresent.cpp DiscPresent

#include "forms/Forms.h"
#include "mediabar/MPlayer.h"
#include "registry/Registry.h"

class TForm1 : public TForm {
 public:  // created from the layout
  TMediaPlayer* MediaPlayer1 = nullptr;
  TGroupBox* TrackGroup = nullptr;
  TGroupBox* CDGroup = nullptr;
  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label3 = nullptr;
  TLabel* TrackNumber = nullptr;
  TLabel* TrackLength = nullptr;
  TLabel* TrackTime = nullptr;
  TLabel* Label4 = nullptr;
  TLabel* Label5 = nullptr;
  TLabel* Label6 = nullptr;
  TLabel* TrackCount = nullptr;
  TLabel* TotalTime = nullptr;
  TLabel* CDTime = nullptr;
  TMainMenu* MainMenu1 = nullptr;
  TMenuItem* File1 = nullptr;
  TMenuItem* Information1 = nullptr;
  TMenuItem* N1 = nullptr;
  TMenuItem* Exit1 = nullptr;
  TTimer* Timer1 = nullptr;
  TBitBtn* BitBtn1 = nullptr;
  TImage* Image1 = nullptr;
  TBevel* Bevel1 = nullptr;
  TBevel* Bevel2 = nullptr;
  TMenuItem* Help1 = nullptr;
  TMenuItem* About1 = nullptr;
  TLabel* Label7 = nullptr;
  TLabel* Label8 = nullptr;
  TLabel* Label9 = nullptr;
  TLabel* Label10 = nullptr;
  TLabel* Label11 = nullptr;
  TLabel* Label12 = nullptr;
  TLabel* Label13 = nullptr;
  TLabel* Label14 = nullptr;

  void FormCreate(TObject* Sender);
  void Information1Click(TObject* Sender);
  void BitBtn1Click(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  void Exit1Click(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void About1Click(TObject* Sender);

 private:
  int LastTrack = 0;  // the track whose number and length are on display; 0 = none
  TRegistry* Registry = nullptr;

 public:
  explicit TForm1(TComponent* AOwner) : TForm(AOwner) {}
  // A window torn down without being closed still frees its accessor.
  ~TForm1() override { delete Registry; }
  String ClassName() const override { return "TForm1"; }
  static const TFormClass& ClassInfo();

  void ShowDiscInfo();
  void ShowTrackInfo();
  void ShowPlayTimes();
  bool DiscPresent();
};

extern TForm1* Form1;
