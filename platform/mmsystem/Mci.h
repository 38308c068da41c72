#pragma once
// The media control interface: one entry point, mciSendCommandA, taking a
// device id, a command, flags and a parameter record. Only the CD-audio
// device exists. Results are 0 for success or an MCIERR_ code, whose text
// mciGetErrorStringA gives.

#include <cstdint>
#include <functional>

using DWORD = std::uint32_t;
using DWORD_PTR = std::uintptr_t;
using UINT = unsigned int;
using MCIDEVICEID = std::uint16_t;
using MCIERROR = DWORD;
// A window that receives MM_MCINOTIFY: see RegisterNotifyWindow.
using HWND = std::uintptr_t;

// Commands.
constexpr UINT MCI_OPEN = 0x0803;
constexpr UINT MCI_CLOSE = 0x0804;
constexpr UINT MCI_PLAY = 0x0806;
constexpr UINT MCI_SEEK = 0x0807;
constexpr UINT MCI_STOP = 0x0808;
constexpr UINT MCI_PAUSE = 0x0809;
constexpr UINT MCI_INFO = 0x080A;
constexpr UINT MCI_GETDEVCAPS = 0x080B;
constexpr UINT MCI_SET = 0x080D;
constexpr UINT MCI_STATUS = 0x0814;

// Flags common to all commands.
constexpr DWORD MCI_NOTIFY = 0x00000001;
constexpr DWORD MCI_WAIT = 0x00000002;
constexpr DWORD MCI_FROM = 0x00000004;
constexpr DWORD MCI_TO = 0x00000008;
constexpr DWORD MCI_TRACK = 0x00000010;

// MCI_OPEN flags.
constexpr DWORD MCI_OPEN_SHAREABLE = 0x00000100;
constexpr DWORD MCI_OPEN_ELEMENT = 0x00000200;
constexpr DWORD MCI_OPEN_TYPE = 0x00002000;

// MCI_STATUS flags and items.
constexpr DWORD MCI_STATUS_ITEM = 0x00000100;
// With MCI_STATUS_POSITION: where the disc starts, its first track's start
// (in TMSF, that track's number with no time).
constexpr DWORD MCI_STATUS_START = 0x00000200;
constexpr DWORD MCI_STATUS_LENGTH = 1;
constexpr DWORD MCI_STATUS_POSITION = 2;
constexpr DWORD MCI_STATUS_NUMBER_OF_TRACKS = 3;
constexpr DWORD MCI_STATUS_MODE = 4;
constexpr DWORD MCI_STATUS_MEDIA_PRESENT = 5;
constexpr DWORD MCI_STATUS_TIME_FORMAT = 6;
constexpr DWORD MCI_STATUS_READY = 7;
constexpr DWORD MCI_STATUS_CURRENT_TRACK = 8;

// MCI_SET flags.
constexpr DWORD MCI_SET_DOOR_OPEN = 0x00000100;
constexpr DWORD MCI_SET_DOOR_CLOSED = 0x00000200;
constexpr DWORD MCI_SET_TIME_FORMAT = 0x00000400;

// MCI_SEEK flags.
constexpr DWORD MCI_SEEK_TO_START = 0x00000100;
constexpr DWORD MCI_SEEK_TO_END = 0x00000200;

// MCI_INFO flags: which text. Both name the disc, or with MCI_TRACK the
// track dwTrack; an empty text is a disc that does not say.
constexpr DWORD MCI_INFO_NAME = 0x00001000;       // the title
constexpr DWORD MCI_INFO_PERFORMER = 0x00010000;  // our own: the performer
constexpr DWORD MCI_INFO_COVER_ART = 0x00020000;  // our own: the disc's front cover, a file:// address

// MCI_GETDEVCAPS flags and items.
constexpr DWORD MCI_GETDEVCAPS_ITEM = 0x00000100;
constexpr DWORD MCI_GETDEVCAPS_CAN_RECORD = 1;
constexpr DWORD MCI_GETDEVCAPS_HAS_AUDIO = 2;
constexpr DWORD MCI_GETDEVCAPS_HAS_VIDEO = 3;
constexpr DWORD MCI_GETDEVCAPS_DEVICE_TYPE = 4;
constexpr DWORD MCI_GETDEVCAPS_USES_FILES = 5;
constexpr DWORD MCI_GETDEVCAPS_COMPOUND_DEVICE = 6;
constexpr DWORD MCI_GETDEVCAPS_CAN_EJECT = 7;
constexpr DWORD MCI_GETDEVCAPS_CAN_PLAY = 8;
constexpr DWORD MCI_GETDEVCAPS_CAN_SAVE = 9;
constexpr DWORD MCI_DEVTYPE_CD_AUDIO = 516;

// Time formats.
constexpr DWORD MCI_FORMAT_MILLISECONDS = 0;
constexpr DWORD MCI_FORMAT_MSF = 2;
constexpr DWORD MCI_FORMAT_TMSF = 10;

// Modes.
constexpr DWORD MCI_MODE_NOT_READY = 524;
constexpr DWORD MCI_MODE_STOP = 525;
constexpr DWORD MCI_MODE_PLAY = 526;
constexpr DWORD MCI_MODE_SEEK = 528;
constexpr DWORD MCI_MODE_PAUSE = 529;
constexpr DWORD MCI_MODE_OPEN = 530;

// The notification posted to dwCallback's window, and its codes.
constexpr UINT MM_MCINOTIFY = 0x03B9;
constexpr UINT MCI_NOTIFY_SUCCESSFUL = 0x0001;
constexpr UINT MCI_NOTIFY_SUPERSEDED = 0x0002;
constexpr UINT MCI_NOTIFY_ABORTED = 0x0004;
constexpr UINT MCI_NOTIFY_FAILURE = 0x0008;

// Errors.
constexpr MCIERROR MCIERR_BASE = 256;
constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = MCIERR_BASE + 1;
constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = MCIERR_BASE + 5;
constexpr MCIERROR MCIERR_PARAM_OVERFLOW = MCIERR_BASE + 12;
constexpr MCIERROR MCIERR_HARDWARE = MCIERR_BASE + 6;
constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = MCIERR_BASE + 7;
constexpr MCIERROR MCIERR_DEVICE_OPEN = MCIERR_BASE + 9;
constexpr MCIERROR MCIERR_CANNOT_LOAD_DRIVER = MCIERR_BASE + 10;
constexpr MCIERROR MCIERR_UNSUPPORTED_FUNCTION = MCIERR_BASE + 18;
constexpr MCIERROR MCIERR_DEVICE_NOT_READY = MCIERR_BASE + 20;
constexpr MCIERROR MCIERR_OUTOFRANGE = MCIERR_BASE + 26;
constexpr MCIERROR MCIERR_FLAGS_NOT_COMPATIBLE = MCIERR_BASE + 28;
constexpr MCIERROR MCIERR_MISSING_PARAMETER = MCIERR_BASE + 61;
constexpr MCIERROR MCIERR_MUST_USE_SHAREABLE = MCIERR_BASE + 35;
constexpr MCIERROR MCIERR_NULL_PARAMETER_BLOCK = MCIERR_BASE + 41;
constexpr MCIERROR MCIERR_BAD_IMAGE = MCIERR_BASE + 200;  // our own: unreadable disc image

struct MCI_GENERIC_PARMS {
  DWORD_PTR dwCallback = 0;
};

struct MCI_OPEN_PARMSA {
  DWORD_PTR dwCallback = 0;
  MCIDEVICEID wDeviceID = 0;
  const char* lpstrDeviceType = nullptr;
  const char* lpstrElementName = nullptr;
  const char* lpstrAlias = nullptr;
};

struct MCI_STATUS_PARMS {
  DWORD_PTR dwCallback = 0;
  DWORD_PTR dwReturn = 0;
  DWORD dwItem = 0;
  DWORD dwTrack = 0;
};

struct MCI_SET_PARMS {
  DWORD_PTR dwCallback = 0;
  DWORD dwTimeFormat = 0;
  DWORD dwAudio = 0;
};

struct MCI_PLAY_PARMS {
  DWORD_PTR dwCallback = 0;
  DWORD dwFrom = 0;
  DWORD dwTo = 0;
};

struct MCI_SEEK_PARMS {
  DWORD_PTR dwCallback = 0;
  DWORD dwTo = 0;
};

// An MCI_INFO answer is copied into lpstrReturn, dwRetSize bytes with its
// terminating NUL, in UTF-8; MCIERR_PARAM_OVERFLOW when it does not fit.
struct MCI_INFO_PARMSA {
  DWORD_PTR dwCallback = 0;
  char* lpstrReturn = nullptr;
  DWORD dwRetSize = 0;
  DWORD dwTrack = 0;  // our own: the track asked about, with MCI_TRACK
};

struct MCI_GETDEVCAPS_PARMS {
  DWORD_PTR dwCallback = 0;
  DWORD dwReturn = 0;
  DWORD dwItem = 0;
};

// dwParam points to the command's record (cast to DWORD_PTR).
MCIERROR mciSendCommandA(MCIDEVICEID device, UINT command, DWORD_PTR flags, DWORD_PTR dwParam);
// Copies the text of an error into buffer; false for an unknown code.
bool mciGetErrorStringA(MCIERROR error, char* buffer, UINT length);

// Notification windows: MM_MCINOTIFY for a window is delivered on the UI
// thread as a call of its receiver with the notify code and the device id.
using NotifyReceiver = std::function<void(UINT code, MCIDEVICEID device)>;
HWND RegisterNotifyWindow(NotifyReceiver receiver);
void UnregisterNotifyWindow(HWND window);

// Packed time values.
constexpr DWORD MCI_MAKE_TMSF(int t, int m, int s, int f) {
  return static_cast<DWORD>(t & 0xFF) | (static_cast<DWORD>(m & 0xFF) << 8) |
         (static_cast<DWORD>(s & 0xFF) << 16) | (static_cast<DWORD>(f & 0xFF) << 24);
}
constexpr DWORD MCI_MAKE_MSF(int m, int s, int f) {
  return static_cast<DWORD>(m & 0xFF) | (static_cast<DWORD>(s & 0xFF) << 8) |
         (static_cast<DWORD>(f & 0xFF) << 16);
}
// And their parts: MSF holds minutes, seconds, frames from the low byte up;
// TMSF a track number first, then the same.
constexpr int MCI_MSF_MINUTE(DWORD msf) { return static_cast<int>(msf & 0xFF); }
constexpr int MCI_MSF_SECOND(DWORD msf) { return static_cast<int>((msf >> 8) & 0xFF); }
constexpr int MCI_MSF_FRAME(DWORD msf) { return static_cast<int>((msf >> 16) & 0xFF); }
constexpr int MCI_TMSF_TRACK(DWORD tmsf) { return static_cast<int>(tmsf & 0xFF); }
constexpr int MCI_TMSF_MINUTE(DWORD tmsf) { return static_cast<int>((tmsf >> 8) & 0xFF); }
constexpr int MCI_TMSF_SECOND(DWORD tmsf) { return static_cast<int>((tmsf >> 16) & 0xFF); }
constexpr int MCI_TMSF_FRAME(DWORD tmsf) { return static_cast<int>((tmsf >> 24) & 0xFF); }
