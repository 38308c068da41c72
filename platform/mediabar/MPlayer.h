#pragma once
// The media player control: a bar of buttons (Play, Pause, Stop, Next, Prev,
// Eject, and the hidden Step, Back and Record) bound to one device of the
// media control interface, with the properties a program uses to open the
// device and query it.

#include <array>
#include <memory>

#include "forms/Controls.h"
#include "mmsystem/Mci.h"

class EMCIDeviceError : public Exception {
 public:
  using Exception::Exception;
};

enum TMPBtnType { btPlay, btPause, btStop, btNext, btPrev, btStep, btBack, btRecord, btEject };
constexpr int kMPButtonCount = 9;
using TButtonSet = std::array<bool, kMPButtonCount>;

enum TMPTimeFormats {
  tfMilliseconds = 0,
  tfHMS = 1,
  tfMSF = 2,
  tfFrames = 3,
  tfSMPTE24 = 4,
  tfSMPTE25 = 5,
  tfSMPTE30 = 6,
  tfSMPTE30Drop = 7,
  tfBytes = 8,
  tfSamples = 9,
  tfTMSF = 10
};

enum TMPModes { mpNotReady, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };

class TMediaPlayer;

// Follows the program's media bars from outside the program, as the
// desktop's media controls do: told when a bar is built or changes (a
// device opened or closed, a command accepted, a play ended, the disc
// found in another track when the program asks where it is), and when it
// goes. The platform setup names the one watcher (or none), which a bar is
// handed when it is built, and tells while the setup keeps it. Called on the UI
// thread, from inside the bar: it must not call the bar back before the call
// returns.
class TMediaPlayerWatcher {
 public:
  virtual ~TMediaPlayerWatcher() = default;
  virtual void BarChanged(TMediaPlayer& bar) = 0;
  virtual void BarGone(TMediaPlayer& bar) = 0;
};

class TMediaPlayer : public TControl {
 public:
  explicit TMediaPlayer(TComponent* AOwner);
  ~TMediaPlayer() override;
  String ClassName() const override { return "TMediaPlayer"; }

  // Device and settings.
  String FileName;
  bool Wait = false;
  bool Shareable = false;
  bool AutoEnable = true;
  bool AutoOpen = false;
  bool AutoRewind = true;
  TButtonSet VisibleButtons{};
  TButtonSet EnabledButtons{};
  TButtonSet ColoredButtons{};

  // Opens the device (closing one already open); raises EMCIDeviceError.
  void Open();
  // Closes the device; does nothing when none is open.
  void Close();
  void Play();
  void Pause();
  void Stop();
  void Next();
  void Previous();
  void Eject();

  MCIDEVICEID GetDeviceID() const { return device_; }
  ReadOnlyProperty<TMediaPlayer, MCIDEVICEID, &TMediaPlayer::GetDeviceID> DeviceID{this};

  TMPTimeFormats GetTimeFormat() const { return time_format_; }
  void SetTimeFormat(const TMPTimeFormats& format);
  Property<TMediaPlayer, TMPTimeFormats, &TMediaPlayer::GetTimeFormat, &TMediaPlayer::SetTimeFormat>
      TimeFormat{this};

  // Raise "No MCI device open" when no device is open.
  int GetTracks() const;
  int GetLength() const;
  int GetTrackLength(int track) const;
  ReadOnlyProperty<TMediaPlayer, int, &TMediaPlayer::GetTracks> Tracks{this};
  ReadOnlyProperty<TMediaPlayer, int, &TMediaPlayer::GetLength> Length{this};
  IndexedProperty<TMediaPlayer, int, int, &TMediaPlayer::GetTrackLength> TrackLength{this};

  // Sent even when no device is open.
  int GetPosition() const;
  ReadOnlyProperty<TMediaPlayer, int, &TMediaPlayer::GetPosition> Position{this};
  TMPModes GetMode() const;
  ReadOnlyProperty<TMediaPlayer, TMPModes, &TMediaPlayer::GetMode> Mode{this};

  // The bar.
  int ButtonAt(int x, int y) const;  // -1 when none
  TRect ButtonRect(int button) const;
  void ClickButton(TMPBtnType button);
  // The visible buttons, named as on the bar's layout (Play, Pause, Stop,
  // Next, Prev, Step, Back, Record, Eject), grey ones not enabled.
  std::vector<AccessiblePart> AccessibleParts() const override;
  void PressAccessiblePart(int index) override;
  void Paint(TCanvas& canvas) override;
  void MouseDown(int x, int y) override;
  void MouseUp(int x, int y) override;
  bool SetLayoutProperty(const String& name, const LayoutValue& value) override;
  void Loaded() override;
  // The symbols on the buttons are enlarged with the bar.
  void ChangeScale(int numerator, int denominator) override;

 private:
  DWORD CommandFlags() const;
  DWORD Status(DWORD item, DWORD track = 0, bool with_track = false) const;
  // Where the disc starts: in TMSF its first track's number, which a disc
  // need not number 1 (the second disc of a set may start at track 4).
  DWORD DiscStart() const;
  // Sends a command; returns its error code (0 when accepted).
  MCIERROR Send(UINT command, DWORD flags, DWORD_PTR parms) const;
  void SetLit(std::initializer_list<TMPBtnType> lit, std::initializer_list<TMPBtnType> grey);
  // Repaints and tells the watcher.
  void Changed();
  void TellWatcher();
  // Tells the watcher when a position asked for in TMSF is in another track
  // than the last one asked for.
  void NoticeTrack(DWORD position) const;
  void EnableAfterOpen();
  void OnDeviceNotify(UINT code);
  void SeekTo(DWORD position, bool play_after);
  // Outside TMSF there are no tracks: Next and Prev go to the disc's end
  // (MCI_SEEK_TO_END) or start (MCI_SEEK_TO_START), and stop there.
  void SeekToDiscEdge(DWORD edge);
  // Whether the position is at the end of the disc.
  bool AtEnd() const;

  MCIDEVICEID device_ = 0;
  TMPTimeFormats time_format_ = tfMilliseconds;
  HWND notify_window_ = 0;
  int pressed_button_ = -1;
  mutable int seen_track_ = 0;  // of the last position asked for in TMSF
  int scale_numerator_ = 1;
  int scale_denominator_ = 1;
  // The setup's watcher; gone with the setup, it hears nothing more.
  std::weak_ptr<TMediaPlayerWatcher> watcher_;
};
