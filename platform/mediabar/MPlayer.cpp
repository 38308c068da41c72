#include "mediabar/MPlayer.h"

#include "forms/Layout.h"
#include "mediabar/MediaBarGlyphs.h"
#include "mmsystem/Msf.h"
#include "setup/Setup.h"

namespace {
// "At a track's start" for Prev: within one second of it.
constexpr units::Sectors kAtTrackStart{units::kSectorsPerSecond};

[[noreturn]] void RaiseNotOpen() { throw EMCIDeviceError("No MCI device open"); }

TButtonSet ParseButtons(const LayoutValue& value) {
  static const char* names[kMPButtonCount] = {"btPlay", "btPause", "btStop",   "btNext", "btPrev",
                                              "btStep", "btBack",  "btRecord", "btEject"};
  TButtonSet set{};
  for (const String& member : value.AsSet()) {
    bool known = false;
    for (int i = 0; i < kMPButtonCount; ++i)
      if (member == names[i]) set[i] = known = true;
    if (!known) throw Exception("line " + IntToStr(value.line) + ": unknown button '" + member + "'");
  }
  return set;
}
}  // namespace

void TMediaPlayer::Changed() {
  Invalidate();
  TellWatcher();
}

void TMediaPlayer::TellWatcher() {
  if (const auto watcher = watcher_.lock()) watcher->BarChanged(*this);
}

// The disc moves on to the next track by itself. The program's own tick asks
// where it is, so the watcher learns of that from the answer, once per
// track, and needs no timer of its own to ask the device again.
void TMediaPlayer::NoticeTrack(DWORD position) const {
  if (time_format_ != tfTMSF || !device_) return;
  const int track = MCI_TMSF_TRACK(position);
  if (track == seen_track_) return;
  seen_track_ = track;
  const_cast<TMediaPlayer*>(this)->TellWatcher();  // a query changes nothing of the bar itself
}

// The bar follows the setup it is built in: its device table takes the
// bar's notifications, and its watcher hears of the bar.
TMediaPlayer::TMediaPlayer(TComponent* AOwner)
    : TControl(AOwner), watcher_(platform::CurrentSetup().media_watcher) {
  VisibleButtons.fill(true);
  EnabledButtons.fill(true);
  ColoredButtons.fill(true);
  notify_window_ = RegisterNotifyWindow([this](UINT code, MCIDEVICEID) { OnDeviceNotify(code); });
}

TMediaPlayer::~TMediaPlayer() {
  UnregisterNotifyWindow(notify_window_);
  Close();
  if (const auto watcher = watcher_.lock()) watcher->BarGone(*this);
}

DWORD TMediaPlayer::CommandFlags() const { return Wait ? MCI_WAIT : 0; }

MCIERROR TMediaPlayer::Send(UINT command, DWORD flags, DWORD_PTR parms) const {
  return mciSendCommandA(device_, command, flags, parms);
}

DWORD TMediaPlayer::Status(DWORD item, DWORD track, bool with_track) const {
  MCI_STATUS_PARMS parms;
  parms.dwItem = item;
  parms.dwTrack = track;
  Send(MCI_STATUS, CommandFlags() | MCI_STATUS_ITEM | (with_track ? MCI_TRACK : 0),
       reinterpret_cast<DWORD_PTR>(&parms));
  return static_cast<DWORD>(parms.dwReturn);
}

DWORD TMediaPlayer::DiscStart() const {
  MCI_STATUS_PARMS parms;
  parms.dwItem = MCI_STATUS_POSITION;
  Send(MCI_STATUS, CommandFlags() | MCI_STATUS_ITEM | MCI_STATUS_START, reinterpret_cast<DWORD_PTR>(&parms));
  return static_cast<DWORD>(parms.dwReturn);
}

void TMediaPlayer::Open() {
  if (device_) Close();
  MCI_OPEN_PARMSA parms;
  parms.lpstrDeviceType = "CDAudio";  // the only type this bar opens, chosen or not
  DWORD flags = CommandFlags() | MCI_OPEN_TYPE;
  if (Shareable) flags |= MCI_OPEN_SHAREABLE;
  if (!FileName.empty()) {
    parms.lpstrElementName = FileName.c_str();
    flags |= MCI_OPEN_ELEMENT;
  }
  const MCIERROR error = mciSendCommandA(0, MCI_OPEN, flags, reinterpret_cast<DWORD_PTR>(&parms));
  if (error) {
    char text[256];
    if (mciGetErrorStringA(error, text, sizeof text)) throw EMCIDeviceError(text);
    throw EMCIDeviceError("Unknown error code");
  }
  device_ = parms.wDeviceID;
  time_format_ = tfTMSF;  // the CD-audio device opens in TMSF
  if (AutoEnable) EnableAfterOpen();
  else Changed();
}

void TMediaPlayer::Close() {
  if (!device_) return;
  MCI_GENERIC_PARMS parms;
  if (Send(MCI_CLOSE, CommandFlags(), reinterpret_cast<DWORD_PTR>(&parms))) return;
  device_ = 0;
  if (AutoEnable) EnabledButtons.fill(false);
  Changed();
}

void TMediaPlayer::EnableAfterOpen() {
  MCI_GETDEVCAPS_PARMS caps;
  caps.dwItem = MCI_GETDEVCAPS_CAN_EJECT;
  Send(MCI_GETDEVCAPS, MCI_WAIT | MCI_GETDEVCAPS_ITEM, reinterpret_cast<DWORD_PTR>(&caps));
  const bool can_eject = caps.dwReturn != 0;
  caps.dwItem = MCI_GETDEVCAPS_CAN_PLAY;
  caps.dwReturn = 0;
  Send(MCI_GETDEVCAPS, MCI_WAIT | MCI_GETDEVCAPS_ITEM, reinterpret_cast<DWORD_PTR>(&caps));
  const bool can_play = caps.dwReturn != 0;
  const bool playing = Status(MCI_STATUS_MODE) == MCI_MODE_PLAY;
  EnabledButtons.fill(false);
  EnabledButtons[btNext] = EnabledButtons[btPrev] = true;
  EnabledButtons[btEject] = can_eject;
  EnabledButtons[btPlay] = can_play && !playing;
  EnabledButtons[btPause] = EnabledButtons[btStop] = playing;
  Changed();
}

void TMediaPlayer::SetLit(std::initializer_list<TMPBtnType> lit,
                          std::initializer_list<TMPBtnType> grey) {
  if (AutoEnable) {
    for (TMPBtnType b : lit) EnabledButtons[b] = true;
    for (TMPBtnType b : grey) EnabledButtons[b] = false;
  }
  Changed();
}

void TMediaPlayer::OnDeviceNotify(UINT code) {
  // The end of a play, or a play the disc stopped, relights the bar; aborted
  // and superseded plays were already handled by the command that ended them.
  const bool stopped = code == MCI_NOTIFY_SUCCESSFUL || code == MCI_NOTIFY_FAILURE;
  if (stopped && device_) SetLit({btPlay}, {btPause, btStop});
}

void TMediaPlayer::SetTimeFormat(const TMPTimeFormats& format) {
  MCI_SET_PARMS parms;
  parms.dwTimeFormat = static_cast<DWORD>(format);
  Send(MCI_SET, CommandFlags() | MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&parms));
  time_format_ = format;
}

int TMediaPlayer::GetTracks() const {
  if (!device_) RaiseNotOpen();
  return static_cast<int>(Status(MCI_STATUS_NUMBER_OF_TRACKS));
}

int TMediaPlayer::GetLength() const {
  if (!device_) RaiseNotOpen();
  return static_cast<int>(Status(MCI_STATUS_LENGTH));
}

int TMediaPlayer::GetTrackLength(int track) const {
  if (!device_) RaiseNotOpen();
  return static_cast<int>(Status(MCI_STATUS_LENGTH, static_cast<DWORD>(track), true));
}

int TMediaPlayer::GetPosition() const {
  const DWORD position = Status(MCI_STATUS_POSITION);
  NoticeTrack(position);
  return static_cast<int>(position);
}

TMPModes TMediaPlayer::GetMode() const {
  switch (Status(MCI_STATUS_MODE)) {
    case MCI_MODE_STOP: return mpStopped;
    case MCI_MODE_PLAY: return mpPlaying;
    case MCI_MODE_SEEK: return mpSeeking;
    case MCI_MODE_PAUSE: return mpPaused;
    case MCI_MODE_OPEN: return mpOpen;
    default: return mpNotReady;
  }
}

bool TMediaPlayer::AtEnd() const {
  const DWORD position = Status(MCI_STATUS_POSITION);
  switch (time_format_) {
    case tfTMSF: {
      const int track = MCI_TMSF_TRACK(position);
      const int last = MCI_TMSF_TRACK(DiscStart()) + static_cast<int>(Status(MCI_STATUS_NUMBER_OF_TRACKS)) - 1;
      if (track != last) return false;
      return mmsystem::SectorsOfTmsf(position) >= mmsystem::SectorsOfMsf(Status(MCI_STATUS_LENGTH, track, true));
    }
    case tfMSF:
      return mmsystem::SectorsOfMsf(position) >=
             mmsystem::SectorsOfMsf(DiscStart()) + mmsystem::SectorsOfMsf(Status(MCI_STATUS_LENGTH));
    default:
      return position >= DiscStart() + Status(MCI_STATUS_LENGTH);
  }
}

void TMediaPlayer::Play() {
  if (!device_) RaiseNotOpen();
  if (AutoRewind && AtEnd()) {
    // At the end of the disc, Play starts again from the beginning.
    MCI_SEEK_PARMS seek;
    Send(MCI_SEEK, MCI_WAIT | MCI_SEEK_TO_START, reinterpret_cast<DWORD_PTR>(&seek));
  }
  MCI_PLAY_PARMS parms;
  parms.dwCallback = notify_window_;
  if (Send(MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&parms)) == 0)
    SetLit({btPause, btStop}, {btPlay});
}

void TMediaPlayer::Pause() {
  if (!device_) RaiseNotOpen();
  MCI_GENERIC_PARMS parms;
  if (Send(MCI_PAUSE, CommandFlags(), reinterpret_cast<DWORD_PTR>(&parms)) == 0) SetLit({btPlay}, {});
}

void TMediaPlayer::Stop() {
  if (!device_) RaiseNotOpen();
  MCI_GENERIC_PARMS parms;
  if (Send(MCI_STOP, CommandFlags(), reinterpret_cast<DWORD_PTR>(&parms)) == 0)
    SetLit({btPlay}, {btPause, btStop});
}

void TMediaPlayer::SeekTo(DWORD position, bool play_after) {
  MCI_SEEK_PARMS seek;
  seek.dwTo = position;
  if (Send(MCI_SEEK, MCI_WAIT | MCI_TO, reinterpret_cast<DWORD_PTR>(&seek))) return;
  if (play_after) {
    MCI_PLAY_PARMS play;
    play.dwCallback = notify_window_;
    if (Send(MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play)) == 0) return;
  }
  SetLit({btPlay}, {btPause, btStop});
}

void TMediaPlayer::Next() {
  if (!device_) RaiseNotOpen();
  const bool playing = GetMode() == mpPlaying;
  if (time_format_ != tfTMSF) return SeekToDiscEdge(MCI_SEEK_TO_END);
  // On the last track there is no next one: Next goes back to the start of
  // the last track, as the classic control does, not to the end of the disc.
  const int track = MCI_TMSF_TRACK(Status(MCI_STATUS_POSITION));
  const int last = MCI_TMSF_TRACK(DiscStart()) + static_cast<int>(Status(MCI_STATUS_NUMBER_OF_TRACKS)) - 1;
  SeekTo(MCI_MAKE_TMSF(track < last ? track + 1 : last, 0, 0, 0), playing);
  if (playing) SetLit({btPause, btStop}, {btPlay});
}

void TMediaPlayer::SeekToDiscEdge(DWORD edge) {
  MCI_SEEK_PARMS seek;
  if (Send(MCI_SEEK, MCI_WAIT | edge, reinterpret_cast<DWORD_PTR>(&seek)) == 0)
    SetLit({btPlay}, {btPause, btStop});
}

void TMediaPlayer::Previous() {
  if (!device_) RaiseNotOpen();
  const bool playing = GetMode() == mpPlaying;
  if (time_format_ != tfTMSF) return SeekToDiscEdge(MCI_SEEK_TO_START);
  // At a track's start (less than a second into it, so that a press while
  // playing still counts) Prev goes to the previous track; anywhere else, and
  // on the first track, to the start of the current one.
  const DWORD position = Status(MCI_STATUS_POSITION);
  const int track = MCI_TMSF_TRACK(position);
  const units::Sectors into_track = mmsystem::SectorsOfTmsf(position);
  const int first = MCI_TMSF_TRACK(DiscStart());
  const int target = into_track < kAtTrackStart && track > first ? track - 1 : track;
  SeekTo(MCI_MAKE_TMSF(target, 0, 0, 0), playing);
  if (playing) SetLit({btPause, btStop}, {btPlay});
}

void TMediaPlayer::Eject() {
  if (!device_) RaiseNotOpen();
  MCI_SET_PARMS parms;
  if (Send(MCI_SET, CommandFlags() | MCI_SET_DOOR_OPEN, reinterpret_cast<DWORD_PTR>(&parms)) == 0)
    SetLit({btPlay}, {btPause, btStop});
}

void TMediaPlayer::ClickButton(TMPBtnType button) {
  if (!VisibleButtons[button] || !EnabledButtons[button] || !GetEnabled()) return;
  switch (button) {
    case btPlay: Play(); break;
    case btPause: Pause(); break;
    case btStop: Stop(); break;
    case btNext: Next(); break;
    case btPrev: Previous(); break;
    case btEject: Eject(); break;
    default: break;  // Step, Back and Record do nothing on a CD
  }
}

std::vector<TControl::AccessiblePart> TMediaPlayer::AccessibleParts() const {
  static const char* names[kMPButtonCount] = {"Play", "Pause", "Stop",   "Next", "Prev",
                                              "Step", "Back",  "Record", "Eject"};
  std::vector<AccessiblePart> parts;
  for (int b = 0; b < kMPButtonCount; ++b)
    if (VisibleButtons[b]) parts.push_back({names[b], ButtonRect(b), EnabledButtons[b] && GetEnabled()});
  return parts;
}

void TMediaPlayer::PressAccessiblePart(int index) {
  for (int b = 0; b < kMPButtonCount; ++b)
    if (VisibleButtons[b] && index-- == 0) return ClickButton(static_cast<TMPBtnType>(b));
}

TRect TMediaPlayer::ButtonRect(int button) const {
  int count = 0, index = -1;
  for (int b = 0; b < kMPButtonCount; ++b) {
    if (!VisibleButtons[b]) continue;
    if (b == button) index = count;
    ++count;
  }
  if (index < 0 || count == 0) return {};
  const int width = (GetWidth() - 1) / count;
  return {index * width, 0, index * width + width + 1, GetHeight()};
}

int TMediaPlayer::ButtonAt(int x, int y) const {
  for (int b = 0; b < kMPButtonCount; ++b) {
    if (!VisibleButtons[b]) continue;
    TRect r = ButtonRect(b);
    r.Right -= 1;  // neighbours share their border column
    if (r.Contains(x, y)) return b;
  }
  return -1;
}

void TMediaPlayer::MouseDown(int x, int y) {
  const int button = ButtonAt(x, y);
  if (button < 0 || !EnabledButtons[button] || !GetEnabled()) return;
  pressed_button_ = button;
  Invalidate();
}

void TMediaPlayer::MouseUp(int x, int y) {
  const int pressed = pressed_button_;
  pressed_button_ = -1;
  if (pressed < 0) return;
  Invalidate();
  if (ButtonAt(x, y) == pressed) ClickButton(static_cast<TMPBtnType>(pressed));
}

void TMediaPlayer::Paint(TCanvas& canvas) {
  for (int b = 0; b < kMPButtonCount; ++b) {
    if (!VisibleButtons[b]) continue;
    const bool lit = EnabledButtons[b] && GetEnabled();
    PaintMediaButton(canvas, ButtonRect(b), static_cast<TMPBtnType>(b), lit, ColoredButtons[b],
                     pressed_button_ == b, scale_numerator_, scale_denominator_);
  }
}

bool TMediaPlayer::SetLayoutProperty(const String& name, const LayoutValue& value) {
  if (name == "VisibleButtons") VisibleButtons = ParseButtons(value);
  else if (name == "EnabledButtons") EnabledButtons = ParseButtons(value);
  else if (name == "ColoredButtons") ColoredButtons = ParseButtons(value);
  else if (name == "AutoEnable") AutoEnable = value.AsBool();
  else if (name == "AutoOpen") AutoOpen = value.AsBool();
  else if (name == "AutoRewind") AutoRewind = value.AsBool();
  else if (name == "Shareable") Shareable = value.AsBool();
  else if (name == "Wait") Wait = value.AsBool();
  else if (name == "DeviceType") {
    // The bar opens CD audio whichever type a layout names; it names one
    // of the two that mean that, or the layout is wrong.
    const String type = value.AsIdentifier();
    if (type != "dtCDAudio" && type != "dtAutoSelect")
      throw Exception("line " + IntToStr(value.line) + ": unsupported device type '" + type + "'");
  } else {
    return TControl::SetLayoutProperty(name, value);
  }
  return true;
}

void TMediaPlayer::ChangeScale(int numerator, int denominator) {
  TControl::ChangeScale(numerator, denominator);
  scale_numerator_ *= numerator;
  scale_denominator_ *= denominator;
}

void TMediaPlayer::Loaded() {
  // With automatic enabling, no device open means every button grey.
  if (AutoEnable && !device_) EnabledButtons.fill(false);
  if (AutoOpen) Open();
  else Changed();
}
