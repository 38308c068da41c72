/*
 * Carries out MCI CD audio commands by joining a drive, which reads the disc, to a transport,
 * which plays it. Commands that need a disc go through Disc(), which reads the table of contents
 * once and keeps it until DiscGone() drops it along with the titles looked up for it. Positions
 * are held as sectors without the lead-in and turned into the client's time format only on the way
 * in and out. At most one window waits for the end of a play; whatever ends that play takes the
 * window out of play_notify_ before posting to it.
 */
#include "cdaudio/CdAudioDevice.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "lookup/TitleLookup.h"
#include "mmsystem/Msf.h"
#include "mmsystem/Notify.h"

namespace cdaudio {
namespace {

using mmsystem::MsfOf;
using mmsystem::SectorsOfMsf;
using mmsystem::SectorsOfTmsf;
using mmsystem::TmsfOf;
using units::Sectors;
// Added to MSF and millisecond positions on the way out and taken off on the way in. Lengths and
// track-relative TMSF offsets go without it.
constexpr Sectors kLeadIn{drives::kLeadInSectors};

// Milliseconds of `sectors`, rounded down.
DWORD MillisecondsOf(Sectors sectors) {
  // Multiplies before dividing to keep the fraction of a second: at 75 sectors a second, 100
  // sectors give 100000 / 75 = 1333 ms, not 1000.
  return static_cast<DWORD>(static_cast<long long>(sectors.value()) * 1000 / units::kSectorsPerSecond);
}

}  // namespace

// Both handlers capture this device, so the transport must not outlive it. A null `titles` turns
// the lookup off.
CdAudioDevice::CdAudioDevice(MCIDEVICEID id, std::shared_ptr<drives::Drive> drive,
                             std::unique_ptr<playback::Transport> transport,
                             std::shared_ptr<lookup::TitleLookup> titles, mmsystem::NotifyWindows& notify)
    : id_(id), drive_(std::move(drive)), transport_(std::move(transport)), titles_(std::move(titles)),
      notify_(notify) {
  transport_->SetEndHandler([this] {
    const HWND window = play_notify_;
    play_notify_ = 0;
    if (window) notify_.Post(window, MCI_NOTIFY_SUCCESSFUL, id_);
    if (on_detached_end_) on_detached_end_();
  });
  // A failed play also runs the detached handler, so whoever detached the device hears of the end
  // either way.
  transport_->SetFailureHandler([this](const std::string&) {
    EndPendingNotify(MCI_NOTIFY_FAILURE);
    if (on_detached_end_) on_detached_end_();
  });
}

// The transport is left alone, so a play in progress goes on; only its window is told that it will
// hear no more. From here `on_end` reports the play's end or failure.
void CdAudioDevice::Detach(std::function<void()> on_end) {
  EndPendingNotify(MCI_NOTIFY_ABORTED);
  on_detached_end_ = std::move(on_end);
}

// Later notices carry the new id, and the end of a play no longer reaches the handler given to
// Detach.
void CdAudioDevice::Reattach(MCIDEVICEID id) {
  id_ = id;
  on_detached_end_ = nullptr;
}

CdAudioDevice::~CdAudioDevice() {
  EndPendingNotify(MCI_NOTIFY_ABORTED);
  transport_.reset();  // stops playing before the drive goes
  drive_->Release();
}

// Null means no usable disc. A failure is not remembered, so the next call reads the drive again.
// The pointer leads into toc_ and holds only until DiscGone().
const drives::TableOfContents* CdAudioDevice::Disc() {
  if (toc_) return &*toc_;
  try {
    drives::TableOfContents toc = drive_->ReadToc();
    // The empty test must come first, since front() needs a track. A lead-out at or before the
    // first track's start leaves nothing to play.
    if (toc.tracks.empty() || toc.leadout <= toc.tracks.front().start) return nullptr;
    toc_ = std::move(toc);
  } catch (const drives::DriveError&) {
    return nullptr;
  }
  // A disc at rest stands at its first track's start, as a drive reports
  // it, not at its first sector: audio before track 1 (a hidden track)
  // plays only when sought back into.
  if (!transport_->Playing() && transport_->Position() == Sectors{0}) transport_->Seek(toc_->tracks.front().start);
  // Needs toc_ set. The disc's own text is used at once; Found() runs this again when the lookup
  // answers.
  NameTracks();
  LookUp();
  return &*toc_;
}

void CdAudioDevice::LookUp() {
  if (!titles_) return;
  // The ticket dies with the disc or the device, and with it the answer.
  lookup_ticket_ = titles_->Find(*toc_, [this](const lookup::DiscTitles& found) { Found(found); });
}

void CdAudioDevice::Found(const lookup::DiscTitles& titles) {
  found_ = titles;
  NameTracks();
}

// The disc's own title wins, and a looked-up one fills in only where that is empty. Tracks with
// neither get no entry.
void CdAudioDevice::NameTracks() {
  std::map<int, std::string> names;
  for (const drives::Track& track : toc_->tracks) {
    const lookup::TrackTitle* found = found_ ? found_->Track(track.number) : nullptr;
    const std::string& title = !track.text.title.empty() || !found ? track.text.title : found->title;
    if (!title.empty()) names[track.number] = title;
  }
  transport_->NameTracks(std::move(names));
}

// Does nothing without a cached disc, so repeated status polls on an empty drive neither seek nor
// post again.
void CdAudioDevice::DiscGone() {
  if (!toc_) return;
  EndPendingNotify(MCI_NOTIFY_ABORTED);
  // Position zero is what Disc() takes for a disc at rest, so the next disc is moved to its own
  // first track.
  transport_->Seek(Sectors{0});
  paused_ = false;
  toc_.reset();
  lookup_ticket_.reset();
  found_.reset();
}

// On a disc whose track 1 is data and track 2 audio, this is the start of track 2. With no audio
// track it falls back to the first track. Needs toc_.
Sectors CdAudioDevice::FirstAudioSector() const {
  for (const drives::Track& track : toc_->tracks)
    if (track.audio) return track.start;
  return toc_->tracks.front().start;
}

// Finds the last track starting at or before `sector`, relying on tracks in ascending order. With
// starts 0, 1000 and 2000, sector 1500 gives index 1; the lead-out gives the last track, and a
// sector ahead of the first track gives 0.
int CdAudioDevice::TrackIndexAt(Sectors sector) const {
  int index = 0;
  for (std::size_t i = 0; i < toc_->tracks.size(); ++i)
    if (toc_->tracks[i].start <= sector) index = static_cast<int>(i);
  return index;
}

DWORD CdAudioDevice::PackPosition(Sectors sector) const {
  switch (time_format_) {
    case MCI_FORMAT_TMSF: {
      const drives::Track& track = toc_->tracks[TrackIndexAt(sector)];
      // A sector ahead of the first track is counted to that track by TrackIndexAt, and its
      // negative offset becomes zero.
      const Sectors offset = std::max(sector - track.start, Sectors{0});
      return TmsfOf(track.number, offset);
    }
    case MCI_FORMAT_MSF:
      return MsfOf(sector + kLeadIn);
    default:
      return MillisecondsOf(sector + kLeadIn);
  }
}

// A length belongs to no track, so TMSF falls back to plain MSF here.
DWORD CdAudioDevice::PackLength(Sectors sectors) const {
  if (time_format_ == MCI_FORMAT_MILLISECONDS) return MillisecondsOf(sectors);
  return MsfOf(sectors);
}

// Empty only when a TMSF value names a track the disc lacks. The result may still be negative (MSF
// 0:00:00 lies before sector 0) or past the lead-out, so callers must check the range.
std::optional<Sectors> CdAudioDevice::UnpackPosition(DWORD value) const {
  switch (time_format_) {
    case MCI_FORMAT_TMSF: {
      const int number = MCI_TMSF_TRACK(value);
      for (const drives::Track& track : toc_->tracks)
        if (track.number == number) return track.start + SectorsOfTmsf(value);
      return std::nullopt;
    }
    case MCI_FORMAT_MSF:
      return SectorsOfMsf(value) - kLeadIn;
    default:
      // The product needs 64 bits. At 75 sectors a second even the largest DWORD comes to about
      // 322 million sectors, which fits an int, so a huge value is refused by the callers' range
      // checks instead of wrapping.
      return Sectors{static_cast<int>(static_cast<long long>(value) * units::kSectorsPerSecond / 1000)} - kLeadIn;
  }
}

void CdAudioDevice::EndPendingNotify(UINT code) {
  const HWND window = play_notify_;
  play_notify_ = 0;
  if (window) notify_.Post(window, code, id_);
}

// For commands that are finished when they return; a window waiting for a play stays registered.
void CdAudioDevice::NotifyNow(DWORD flags, DWORD_PTR callback) {
  if ((flags & MCI_NOTIFY) && callback) notify_.Post(callback, MCI_NOTIFY_SUCCESSFUL, id_);
}

MCIERROR CdAudioDevice::Status(DWORD flags, MCI_STATUS_PARMS& parms) {
  if (!(flags & MCI_STATUS_ITEM)) return MCIERR_MISSING_PARAMETER;
  const bool track_given = (flags & MCI_TRACK) != 0;

  // Asks the drive itself, not the cached table, so this is also where a removed disc gets noticed
  // and forgotten.
  if (parms.dwItem == MCI_STATUS_MEDIA_PRESENT || parms.dwItem == MCI_STATUS_READY) {
    const bool present = drive_->MediaPresent();
    if (!present) DiscGone();
    parms.dwReturn = present ? 1 : 0;
    return 0;
  }
  if (parms.dwItem == MCI_STATUS_TIME_FORMAT) {
    parms.dwReturn = time_format_;
    return 0;
  }
  if (parms.dwItem == MCI_STATUS_MODE) {
    // door_open_ alone is not enough: a tray pushed shut by hand with a disc in it leaves the flag
    // set, yet must not read as open.
    if (door_open_ && !drive_->MediaPresent()) parms.dwReturn = MCI_MODE_OPEN;
    else if (!Disc()) parms.dwReturn = MCI_MODE_NOT_READY;
    else if (transport_->Playing()) parms.dwReturn = MCI_MODE_PLAY;
    else parms.dwReturn = paused_ ? MCI_MODE_PAUSE : MCI_MODE_STOP;
    return 0;
  }

  const drives::TableOfContents* disc = Disc();
  if (!disc) return MCIERR_DEVICE_NOT_READY;
  const auto& tracks = disc->tracks;
  const int first_number = tracks.front().number;
  // Takes track numbers as consecutive: if the first is 3, track 5 has index 2. The signed 64-bit
  // difference makes track 0 negative instead of wrapping round.
  const auto track_index = [&]() -> std::optional<std::size_t> {
    const long long index = static_cast<long long>(parms.dwTrack) - first_number;
    if (index < 0 || index >= static_cast<long long>(tracks.size())) return std::nullopt;
    return static_cast<std::size_t>(index);
  };

  switch (parms.dwItem) {
    case MCI_STATUS_NUMBER_OF_TRACKS:
      parms.dwReturn = tracks.size();
      return 0;
    case MCI_STATUS_LENGTH:
      if (track_given) {
        const auto index = track_index();
        if (!index) return MCIERR_OUTOFRANGE;
        parms.dwReturn = PackLength(tracks[*index].length);
      } else {
        // Counts from the first track's start, so audio hidden before it is left out.
        parms.dwReturn = PackLength(disc->leadout - tracks.front().start);
      }
      return 0;
    case MCI_STATUS_POSITION:
      if (flags & MCI_STATUS_START) {
        parms.dwReturn = PackPosition(tracks.front().start);
      } else if (track_given) {
        const auto index = track_index();
        if (!index) return MCIERR_OUTOFRANGE;
        parms.dwReturn = PackPosition(tracks[*index].start);
      } else {
        parms.dwReturn = PackPosition(std::clamp(transport_->Position(), Sectors{0}, disc->leadout));
      }
      return 0;
    case MCI_STATUS_CURRENT_TRACK:
      parms.dwReturn = tracks[TrackIndexAt(transport_->Position())].number;
      return 0;
    default:
      return MCIERR_UNSUPPORTED_FUNCTION;
  }
}

// Acts on one flag per call, looking for the time format first, then door open, then door closed.
MCIERROR CdAudioDevice::Set(DWORD flags, const MCI_SET_PARMS& parms) {
  if (flags & MCI_SET_TIME_FORMAT) {
    if (parms.dwTimeFormat != MCI_FORMAT_TMSF && parms.dwTimeFormat != MCI_FORMAT_MSF &&
        parms.dwTimeFormat != MCI_FORMAT_MILLISECONDS)
      return MCIERR_OUTOFRANGE;
    time_format_ = parms.dwTimeFormat;
    return 0;
  }
  if (flags & MCI_SET_DOOR_OPEN) {
    if (!drive_->CanEject()) return MCIERR_UNSUPPORTED_FUNCTION;
    EndPendingNotify(MCI_NOTIFY_ABORTED);
    // Playing stops before the tray moves. If the eject then fails, it stays stopped, but the
    // cached disc is kept.
    transport_->Halt();
    try {
      drive_->Eject();
    } catch (const drives::DriveError&) {
      return MCIERR_HARDWARE;
    }
    door_open_ = true;
    DiscGone();
    return 0;
  }
  if (flags & MCI_SET_DOOR_CLOSED) {
    try {
      drive_->CloseTray();
    } catch (const drives::DriveError&) {
      return MCIERR_HARDWARE;
    }
    door_open_ = false;
    return 0;
  }
  return MCIERR_MISSING_PARAMETER;
}

// Both ends are checked before anything changes, so a refused call leaves the current play and its
// window as they were. Without MCI_FROM it goes on from the current position, without MCI_TO it
// runs to the lead-out.
MCIERROR CdAudioDevice::Play(DWORD flags, const MCI_PLAY_PARMS& parms) {
  const drives::TableOfContents* disc = Disc();
  if (!disc) return MCIERR_DEVICE_NOT_READY;
  Sectors from = std::clamp(transport_->Position(), Sectors{0}, disc->leadout);
  Sectors to = disc->leadout;
  if (flags & MCI_FROM) {
    const auto sector = UnpackPosition(parms.dwFrom);
    if (!sector || *sector < Sectors{0} || *sector > disc->leadout) return MCIERR_OUTOFRANGE;
    from = *sector;
  }
  if (flags & MCI_TO) {
    const auto sector = UnpackPosition(parms.dwTo);
    if (!sector || *sector < from || *sector > disc->leadout) return MCIERR_OUTOFRANGE;
    to = *sector;
  }
  // The old window must be told before the new one is stored, or the new one would get the
  // superseded notice. The new one is stored before Play, so even a play that ends at once finds
  // it.
  EndPendingNotify(MCI_NOTIFY_SUPERSEDED);
  paused_ = false;
  if ((flags & MCI_NOTIFY) && parms.dwCallback) play_notify_ = parms.dwCallback;
  transport_->Play(from, to);
  return 0;
}

MCIERROR CdAudioDevice::Seek(DWORD flags, const MCI_SEEK_PARMS& parms) {
  const drives::TableOfContents* disc = Disc();
  Sectors target{0};
  if (flags & MCI_SEEK_TO_START) {
    if (!disc) return MCIERR_DEVICE_NOT_READY;
    target = FirstAudioSector();
  } else if (flags & MCI_SEEK_TO_END) {
    if (!disc) return MCIERR_DEVICE_NOT_READY;
    target = disc->leadout;
  } else if (flags & MCI_TO) {
    if (!disc) return MCIERR_DEVICE_NOT_READY;
    const auto sector = UnpackPosition(parms.dwTo);
    if (!sector || *sector < Sectors{0} || *sector > disc->leadout) return MCIERR_OUTOFRANGE;
    target = *sector;
  } else {
    // Reached with or without a disc: a call lacking a target is reported as such before the
    // drive's readiness matters.
    return MCIERR_MISSING_PARAMETER;
  }
  EndPendingNotify(MCI_NOTIFY_SUPERSEDED);
  paused_ = false;
  transport_->Seek(target);
  return 0;
}

MCIERROR CdAudioDevice::Stop(DWORD, const MCI_GENERIC_PARMS&) {
  if (!Disc()) return MCIERR_DEVICE_NOT_READY;
  EndPendingNotify(MCI_NOTIFY_ABORTED);
  transport_->Halt();
  paused_ = false;
  return 0;
}

MCIERROR CdAudioDevice::Pause(DWORD, const MCI_GENERIC_PARMS&) {
  if (!Disc()) return MCIERR_DEVICE_NOT_READY;
  EndPendingNotify(MCI_NOTIFY_ABORTED);
  // Asked before Halt, which ends the playing. A second pause keeps paused_ set, while pausing a
  // stopped disc leaves it stopped.
  const bool was_playing = transport_->Playing();
  transport_->Halt();
  paused_ = was_playing || paused_;
  return 0;
}

MCIERROR CdAudioDevice::Info(DWORD flags, MCI_INFO_PARMSA& parms) {
  const bool name = (flags & MCI_INFO_NAME) != 0;
  const bool performer = (flags & MCI_INFO_PERFORMER) != 0;
  const bool cover = (flags & MCI_INFO_COVER_ART) != 0;
  // The flags add up as 0 or 1 each, so exactly one must be given.
  if (name + performer + cover == 0) return MCIERR_MISSING_PARAMETER;
  if (name + performer + cover > 1) return MCIERR_FLAGS_NOT_COMPATIBLE;
  if (!parms.lpstrReturn || parms.dwRetSize == 0) return MCIERR_PARAM_OVERFLOW;
  const drives::TableOfContents* disc = Disc();
  if (!disc) return MCIERR_DEVICE_NOT_READY;
  const drives::DiscText* text = &disc->text;
  // What the lookup found fills only what the disc leaves empty.
  std::string found_title = found_ ? found_->album : "";
  std::string found_performer = found_ ? found_->artist : "";
  if (flags & MCI_TRACK) {
    const long long index = static_cast<long long>(parms.dwTrack) - disc->tracks.front().number;
    if (index < 0 || index >= static_cast<long long>(disc->tracks.size())) return MCIERR_OUTOFRANGE;
    text = &disc->tracks[static_cast<std::size_t>(index)].text;
    const lookup::TrackTitle* track = found_ ? found_->Track(static_cast<int>(parms.dwTrack)) : nullptr;
    // Replaces the album's values even with empty ones, so an album title is never given out as a
    // track's.
    found_title = track ? track->title : "";
    found_performer = track ? track->artist : "";
  }
  std::string answer;
  if (cover) answer = found_ ? found_->cover_url : "";
  else if (name) answer = text->title.empty() ? found_title : text->title;
  else answer = text->performer.empty() ? found_performer : text->performer;
  // Room is needed for the closing zero: a 4-character answer takes a buffer of 5. An unknown
  // title succeeds with an empty string.
  if (answer.size() >= parms.dwRetSize) return MCIERR_PARAM_OVERFLOW;
  std::memcpy(parms.lpstrReturn, answer.c_str(), answer.size() + 1);
  return 0;
}

// Needs no disc; only the eject question goes to the drive.
MCIERROR CdAudioDevice::GetDevCaps(DWORD flags, MCI_GETDEVCAPS_PARMS& parms) {
  if (!(flags & MCI_GETDEVCAPS_ITEM)) return MCIERR_MISSING_PARAMETER;
  switch (parms.dwItem) {
    case MCI_GETDEVCAPS_CAN_EJECT:
      parms.dwReturn = drive_->CanEject() ? 1 : 0;
      return 0;
    case MCI_GETDEVCAPS_CAN_PLAY:
      parms.dwReturn = 1;
      return 0;
    case MCI_GETDEVCAPS_HAS_AUDIO:
      parms.dwReturn = 1;
      return 0;
    case MCI_GETDEVCAPS_DEVICE_TYPE:
      parms.dwReturn = MCI_DEVTYPE_CD_AUDIO;
      return 0;
    case MCI_GETDEVCAPS_CAN_RECORD:
    case MCI_GETDEVCAPS_HAS_VIDEO:
    case MCI_GETDEVCAPS_USES_FILES:
    case MCI_GETDEVCAPS_COMPOUND_DEVICE:
    case MCI_GETDEVCAPS_CAN_SAVE:
      parms.dwReturn = 0;
      return 0;
    default:
      return MCIERR_UNSUPPORTED_FUNCTION;
  }
}

}  // namespace cdaudio
