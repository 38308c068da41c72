/*
 * Words a failure as a desktop notice. The cause picks a fixed summary and a line of advice, and
 * the failure's own reason, made into a sentence, goes above that advice in the body. Nothing is
 * kept between calls; DesktopNotifier::Post calls TextFor with its mutex held and queues the
 * result.
 */
#include "notifications/NoticeText.h"

#include <cctype>

namespace notifications {
namespace {

// Both point at string literals, which last as long as the program, so a Wording can be returned
// by value.
struct Wording {
  const char* summary;
  const char* advice;
};

Wording WordingFor(platform::FailureCause cause) {
  using platform::FailureCause;
  // With no default case, a compiler that checks enum switches can point out a cause left without
  // words.
  switch (cause) {
    case FailureCause::DriveNoPermission:
      return {"No permission to use the CD drive", "Join the cdrom group and log in again."};
    case FailureCause::NoDrive:
      return {"No CD drive found", "Connect a drive, or name one on the command line (quorvane /dev/sr1)."};
    case FailureCause::NotADrive:
      return {"Not a CD drive", "Name a CD drive (/dev/sr0) or a disc image's cue sheet."};
    case FailureCause::DriveBusy:
      return {"The CD drive is in use", "Close the other program that plays it, then press Power again."};
    case FailureCause::DriveFailed:
      return {"The CD drive cannot be used", "Check the drive and the disc, then press Power again."};
    case FailureCause::NoDiscImage:
      return {"Disc image not found", "Check the cue sheet's name and that the file is there."};
    case FailureCause::BadDiscImage:
      return {"The disc image cannot be read", "Check the cue sheet and the sound files it names."};
    case FailureCause::PlayStopped:
      return {"Playing stopped", "The disc could not be read further: clean the disc, or check the image's files."};
    case FailureCause::NoSoundServer:
      return {"Playing in silence", "No sound server answers: start PulseAudio or PipeWire, then press Power again."};
    case FailureCause::SoundServerLost:
      return {"The sound stopped", "The sound server went away: start it again, then press Play."};
    case FailureCause::SettingsNotStored:
      return {"The window's position was not stored",
              "Make sure the settings folder can be written (QUORVANE_MACHINE_HIVE, QUORVANE_USER_HIVE)."};
  }
  return {"Something failed", ""};
}

}  // namespace

NoticeText TextFor(const platform::Failure& failure) {
  const Wording wording = WordingFor(failure.cause);
  std::string reason = failure.reason;
  if (!reason.empty()) {
    // toupper is undefined for a negative char, which a UTF-8 byte can be, hence the cast.
    reason[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(reason[0])));
    reason += ".";
  }
  std::string body = reason;
  // The reason "no disc" gives "No disc.", a line break and the advice; with either part empty
  // there is no line break.
  if (*wording.advice) body += (body.empty() ? "" : "\n") + std::string(wording.advice);
  return {wording.summary, body};
}

}  // namespace notifications
