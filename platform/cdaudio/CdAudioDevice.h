#pragma once
// The CD-audio device behind mciSendCommandA: answers status queries from the
// disc's table of contents and the transport's position, and drives the
// transport for play, pause, stop and seek. Positions are one sector count
// inside; packed TMSF and MSF values are made only at the edge.

#include <memory>
#include <optional>
#include <string>

#include "drives/Drive.h"
#include "lookup/DiscTitles.h"
#include "mmsystem/Mci.h"
#include "playback/Transport.h"

namespace lookup { class TitleLookup; }
namespace mmsystem { class NotifyWindows; }

namespace cdaudio {

class CdAudioDevice {
 public:
  // Takes a drive already claimed, and releases it when destroyed; plays it
  // with `transport`; asks `titles` (null: nobody) about each disc read; and
  // posts its notifications to `notify`, which outlives it.
  CdAudioDevice(MCIDEVICEID id, std::shared_ptr<drives::Drive> drive, std::unique_ptr<playback::Transport> transport,
                std::shared_ptr<lookup::TitleLookup> titles, mmsystem::NotifyWindows& notify);
  ~CdAudioDevice();
  CdAudioDevice(const CdAudioDevice&) = delete;
  CdAudioDevice& operator=(const CdAudioDevice&) = delete;

  MCIERROR Status(DWORD flags, MCI_STATUS_PARMS& parms);
  MCIERROR Set(DWORD flags, const MCI_SET_PARMS& parms);
  MCIERROR Play(DWORD flags, const MCI_PLAY_PARMS& parms);
  MCIERROR Seek(DWORD flags, const MCI_SEEK_PARMS& parms);
  MCIERROR Stop(DWORD flags, const MCI_GENERIC_PARMS& parms);
  MCIERROR Pause(DWORD flags, const MCI_GENERIC_PARMS& parms);
  MCIERROR GetDevCaps(DWORD flags, MCI_GETDEVCAPS_PARMS& parms);
  // The title or performer of the disc or of a track, as the disc gives it
  // or, where it gives none, as the title lookup found it; the lookup's
  // cover as a file:// address.
  MCIERROR Info(DWORD flags, MCI_INFO_PARMSA& parms);

  // Sends the successful notification of a command that finished at once.
  void NotifyNow(DWORD flags, DWORD_PTR callback);

  // A drive keeps playing when its device is closed, as a CD drive does; a
  // later open of the same drive takes the playing device over.
  bool Playing() { return transport_->Playing(); }
  std::string DriveName() const { return drive_->Describe(); }
  // Closed while playing: no one is waiting for the end any more; `on_end`
  // runs (on the UI thread) when the play finishes by itself.
  void Detach(std::function<void()> on_end);
  // Taken over by a new open under another id.
  void Reattach(MCIDEVICEID id);

 private:
  // The disc's contents, read when first needed after it was inserted; null
  // when there is no disc.
  const drives::TableOfContents* Disc();
  void DiscGone();
  // Asks the title lookup, if any, about the disc just read.
  void LookUp();
  void Found(const lookup::DiscTitles& titles);
  // The stream's name for each track: its title, where known.
  void NameTracks();
  units::Sectors FirstAudioSector() const;
  int TrackIndexAt(units::Sectors sector) const;
  // Packed values in the current time format: sectors become DWORDs only
  // here, at the records the caller passes.
  DWORD PackPosition(units::Sectors sector) const;
  DWORD PackLength(units::Sectors sectors) const;
  // A packed value of the current format as a sector; nullopt when invalid.
  std::optional<units::Sectors> UnpackPosition(DWORD value) const;
  // Ends a pending play notification with `code` (superseded, aborted).
  void EndPendingNotify(UINT code);

  MCIDEVICEID id_;
  std::shared_ptr<drives::Drive> drive_;
  std::unique_ptr<playback::Transport> transport_;
  std::shared_ptr<lookup::TitleLookup> titles_;
  mmsystem::NotifyWindows& notify_;
  std::optional<drives::TableOfContents> toc_;
  DWORD time_format_ = MCI_FORMAT_TMSF;
  bool paused_ = false;
  bool door_open_ = false;
  HWND play_notify_ = 0;
  std::function<void()> on_detached_end_;
  std::shared_ptr<void> lookup_ticket_;   // held while the disc is in
  std::optional<lookup::DiscTitles> found_;  // what the lookup found, so far
};

}  // namespace cdaudio
