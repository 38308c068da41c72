#include "mpris/BarState.h"

#include "forms/Forms.h"
#include "mmsystem/Msf.h"

namespace mpris {
namespace {

bool Lit(const TMediaPlayer& bar, TMPBtnType button) {
  return bar.GetEnabled() && bar.VisibleButtons[button] && bar.EnabledButtons[button];
}

// One status item of the bar's device, or nothing when it refuses.
std::optional<DWORD> Status(const TMediaPlayer& bar, DWORD item, DWORD track = 0) {
  MCI_STATUS_PARMS parms;
  parms.dwItem = item;
  parms.dwTrack = track;
  const DWORD flags = MCI_WAIT | MCI_STATUS_ITEM | (track ? MCI_TRACK : 0);
  if (mciSendCommandA(bar.GetDeviceID(), MCI_STATUS, flags, reinterpret_cast<DWORD_PTR>(&parms)))
    return std::nullopt;
  return static_cast<DWORD>(parms.dwReturn);
}

// A text the device has about the disc (track 0) or a track; empty when it
// has none or refuses.
std::string Info(const TMediaPlayer& bar, DWORD which, DWORD track) {
  char text[512] = "";
  MCI_INFO_PARMSA parms;
  parms.lpstrReturn = text;
  parms.dwRetSize = sizeof text;
  parms.dwTrack = track;
  const DWORD flags = MCI_WAIT | which | (track ? MCI_TRACK : 0);
  if (mciSendCommandA(bar.GetDeviceID(), MCI_INFO, flags, reinterpret_cast<DWORD_PTR>(&parms))) return "";
  return text;
}

std::int64_t SectorsMicros(units::Sectors sectors) {
  return std::int64_t{sectors.value()} * 1'000'000 / units::kSectorsPerSecond;
}
std::int64_t MsfMicros(DWORD msf) { return SectorsMicros(mmsystem::SectorsOfMsf(msf)); }

// A length or a position from the disc's start, as the device answers it in
// its time format (lengths in TMSF come as MSF).
std::int64_t Micros(DWORD value, DWORD format) {
  if (format == MCI_FORMAT_MILLISECONDS) return static_cast<std::int64_t>(value) * 1000;
  return MsfMicros(value);
}

}  // namespace

BarState ReadBar(const TMediaPlayer& bar) {
  BarState state;
  if (!bar.GetDeviceID()) return state;
  const auto mode = Status(bar, MCI_STATUS_MODE);
  if (mode == MCI_MODE_PLAY) state.status = "Playing";
  else if (mode == MCI_MODE_PAUSE) state.status = "Paused";
  const auto track = Status(bar, MCI_STATUS_CURRENT_TRACK);
  const auto format = Status(bar, MCI_STATUS_TIME_FORMAT);
  if (!track || !format || *track == 0) return state;
  const auto length = Status(bar, MCI_STATUS_LENGTH, *track);
  if (!length) return state;
  state.track = static_cast<int>(*track);
  state.length_us = Micros(*length, *format);
  // A disc is loaded. Play and Pause describe the track, not the bar's lit
  // buttons: the bar greys Play while it plays, but the disc can still be
  // played (PlayPause, a pause and Play again).
  state.can_play = bar.GetEnabled() && bar.VisibleButtons[btPlay];
  state.can_pause = bar.GetEnabled() && bar.VisibleButtons[btPause];
  const auto tracks = Status(bar, MCI_STATUS_NUMBER_OF_TRACKS);
  state.can_go_next = Lit(bar, btNext) && tracks && *track < *tracks;
  state.can_go_previous = Lit(bar, btPrev) && *track > 1;
  state.title = Info(bar, MCI_INFO_NAME, *track);
  state.artist = Info(bar, MCI_INFO_PERFORMER, *track);
  if (state.artist.empty()) state.artist = Info(bar, MCI_INFO_PERFORMER, 0);
  state.album = Info(bar, MCI_INFO_NAME, 0);
  state.art_url = Info(bar, MCI_INFO_COVER_ART, 0);
  return state;
}

std::int64_t TrackPositionMicros(const TMediaPlayer& bar) {
  if (!bar.GetDeviceID()) return 0;
  const auto format = Status(bar, MCI_STATUS_TIME_FORMAT);
  const auto position = Status(bar, MCI_STATUS_POSITION);
  if (!format || !position) return 0;
  // TMSF counts within the track already; the others from the disc's start.
  if (*format == MCI_FORMAT_TMSF) return SectorsMicros(mmsystem::SectorsOfTmsf(*position));
  const auto track = Status(bar, MCI_STATUS_CURRENT_TRACK);
  const auto start = track ? Status(bar, MCI_STATUS_POSITION, *track) : std::nullopt;
  if (!start) return 0;
  return std::max<std::int64_t>(0, Micros(*position, *format) - Micros(*start, *format));
}

void PressButton(TMediaPlayer& bar, Press press) {
  if (Application->InModalLoop()) return;
  TMPBtnType button = btPlay;
  switch (press) {
    case Press::Play: button = btPlay; break;
    case Press::Pause: button = btPause; break;
    case Press::Stop: button = btStop; break;
    case Press::Next: button = btNext; break;
    case Press::Previous: button = btPrev; break;
    case Press::PlayPause: button = bar.GetDeviceID() && bar.GetMode() == mpPlaying ? btPause : btPlay; break;
  }
  Application->Dispatch([&] { bar.ClickButton(button); });
}

}  // namespace mpris
