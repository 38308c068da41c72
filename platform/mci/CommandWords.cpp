/*
 * Describes an MCI command and its outcome as one line of text for a trace. The command's row in a
 * table supplies its word and up to two functions, one for what was asked and one for what came
 * back. Those functions read the record as the type their message uses, so a function in the wrong
 * row would misread it. What was asked is described first; then comes either the error or, on
 * success, the answer.
 */
#include "mci/CommandWords.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "mci/Records.h"

namespace mci {
namespace {

// Pads to at least eight digits, so 0x205 is shown as 0x00000205 and packed values line up byte by
// byte.
std::string Hex(DWORD_PTR value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(value));
  return text;
}

std::string Lower(std::string text) {
  // The lambda takes an unsigned char because tolower is undefined for negative values, which a
  // plain char above 0x7F can be.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string OpenDetails(DWORD flags, DWORD_PTR record) {
  const auto& parms = RecordOrNone<MCI_OPEN_PARMSA>(record);
  if (!(flags & MCI_OPEN_TYPE) || !parms.lpstrDeviceType) return {};
  return " " + Lower(parms.lpstrDeviceType);
}

std::string OpenAnswer(DWORD, DWORD_PTR record) {
  return " = device " + std::to_string(RecordOrNone<MCI_OPEN_PARMSA>(record).wDeviceID);
}

std::string ItemName(DWORD item) {
  switch (item) {
    case MCI_STATUS_LENGTH: return "length";
    case MCI_STATUS_POSITION: return "position";
    case MCI_STATUS_NUMBER_OF_TRACKS: return "number of tracks";
    case MCI_STATUS_MODE: return "mode";
    case MCI_STATUS_MEDIA_PRESENT: return "media present";
    case MCI_STATUS_TIME_FORMAT: return "time format";
    case MCI_STATUS_READY: return "ready";
    case MCI_STATUS_CURRENT_TRACK: return "current track";
    // An item without a name here is still traced by its number.
    default: return "item " + std::to_string(item);
  }
}

std::string StatusDetails(DWORD flags, DWORD_PTR record) {
  const auto& parms = RecordOrNone<MCI_STATUS_PARMS>(record);
  // The item and track fields mean something only when their flags are set, so the flags decide
  // what is shown.
  if (!(flags & MCI_STATUS_ITEM)) return {};
  std::string words = " " + ItemName(parms.dwItem);
  if (flags & MCI_TRACK) words += " track " + std::to_string(parms.dwTrack);
  if (flags & MCI_STATUS_START) words += " start";
  return words;
}

// Positions and lengths are packed time values, easier to read in hex.
std::string StatusAnswer(DWORD, DWORD_PTR record) {
  const auto& parms = RecordOrNone<MCI_STATUS_PARMS>(record);
  // In minutes, seconds and frames the lowest byte holds the minutes: 3 min 25 s 10 frames is
  // 0x000a1903. The choice goes by the item alone, so a length in milliseconds is shown in hex as
  // well.
  const bool packed = parms.dwItem == MCI_STATUS_POSITION || parms.dwItem == MCI_STATUS_LENGTH;
  return " = " + (packed ? Hex(parms.dwReturn) : std::to_string(parms.dwReturn));
}

std::string TimeFormatName(DWORD format) {
  switch (format) {
    case MCI_FORMAT_TMSF: return "tmsf";
    case MCI_FORMAT_MSF: return "msf";
    case MCI_FORMAT_MILLISECONDS: return "milliseconds";
    default: return std::to_string(format);
  }
}

// The first flag that matches is the one described: a time format hides a door flag sent along
// with it.
std::string SetDetails(DWORD flags, DWORD_PTR record) {
  if (flags & MCI_SET_TIME_FORMAT)
    return " time format " + TimeFormatName(RecordOrNone<MCI_SET_PARMS>(record).dwTimeFormat);
  if (flags & MCI_SET_DOOR_OPEN) return " door open";
  if (flags & MCI_SET_DOOR_CLOSED) return " door closed";
  return {};
}

std::string PlayDetails(DWORD flags, DWORD_PTR record) {
  const auto& parms = RecordOrNone<MCI_PLAY_PARMS>(record);
  // Stays empty when neither end is given, and the line is then just "play".
  std::string words;
  if (flags & MCI_FROM) words += " from " + Hex(parms.dwFrom);
  if (flags & MCI_TO) words += " to " + Hex(parms.dwTo);
  return words;
}

std::string SeekDetails(DWORD flags, DWORD_PTR record) {
  // Start and end are told by the flags alone; only MCI_TO takes its target from the record.
  if (flags & MCI_SEEK_TO_START) return " to start";
  if (flags & MCI_SEEK_TO_END) return " to end";
  if (flags & MCI_TO) return " to " + Hex(RecordOrNone<MCI_SEEK_PARMS>(record).dwTo);
  return {};
}

std::string CapabilityName(DWORD item) {
  switch (item) {
    case MCI_GETDEVCAPS_CAN_EJECT: return "can eject";
    case MCI_GETDEVCAPS_CAN_PLAY: return "can play";
    case MCI_GETDEVCAPS_HAS_AUDIO: return "has audio";
    case MCI_GETDEVCAPS_DEVICE_TYPE: return "device type";
    default: return "item " + std::to_string(item);
  }
}

std::string CapabilityDetails(DWORD flags, DWORD_PTR record) {
  // Without this flag the record's item field has not been announced, so nothing is said of it.
  if (!(flags & MCI_GETDEVCAPS_ITEM)) return {};
  return " " + CapabilityName(RecordOrNone<MCI_GETDEVCAPS_PARMS>(record).dwItem);
}

std::string CapabilityAnswer(DWORD, DWORD_PTR record) {
  return " = " + std::to_string(RecordOrNone<MCI_GETDEVCAPS_PARMS>(record).dwReturn);
}

std::string InfoDetails(DWORD flags, DWORD_PTR record) {
  // These flags are not exclusive here and their words add up: a name asked for track 3 gives "
  // name track 3".
  std::string words;
  if (flags & MCI_INFO_NAME) words += " name";
  if (flags & MCI_INFO_PERFORMER) words += " performer";
  if (flags & MCI_INFO_COVER_ART) words += " cover";
  if (flags & MCI_TRACK) words += " track " + std::to_string(RecordOrNone<MCI_INFO_PARMSA>(record).dwTrack);
  return words;
}

std::string InfoAnswer(DWORD, DWORD_PTR record) {
  return " = \"" + std::string(RecordOrNone<MCI_INFO_PARMSA>(record).lpstrReturn) + "\"";
}

// The third value says that the command makes no sense without a record; TraceLine then leaves out
// details and answer when none was passed. A null function means there is nothing to add. A new
// command needs only a row here, as the array counts its own rows.
constexpr std::array kCommands = {
    CommandWords{MCI_OPEN, "open", true, OpenDetails, OpenAnswer},
    CommandWords{MCI_CLOSE, "close", false, nullptr, nullptr},
    CommandWords{MCI_STATUS, "status", true, StatusDetails, StatusAnswer},
    CommandWords{MCI_SET, "set", true, SetDetails, nullptr},
    CommandWords{MCI_PLAY, "play", false, PlayDetails, nullptr},
    CommandWords{MCI_SEEK, "seek", false, SeekDetails, nullptr},
    CommandWords{MCI_STOP, "stop", false, nullptr, nullptr},
    CommandWords{MCI_PAUSE, "pause", false, nullptr, nullptr},
    CommandWords{MCI_GETDEVCAPS, "capability", true, CapabilityDetails, CapabilityAnswer},
    CommandWords{MCI_INFO, "info", true, InfoDetails, InfoAnswer},
};

}  // namespace

// The pointer leads into the constant table, so it stays valid and must not be freed. Null means
// the message has no row.
const CommandWords* WordsFor(UINT message) {
  for (const CommandWords& words : kCommands)
    if (words.message == message) return &words;
  return nullptr;
}

std::string TraceLine(UINT message, DWORD flags, DWORD_PTR record, MCIERROR error) {
  const CommandWords* words = WordsFor(message);
  // A message without a row is still traced, by number: 0x900 gives "command 0x00000900".
  std::string line = words ? words->word : "command " + Hex(message);
  const bool described = words && (record || !words->needs_record);
  if (described && words->details) line += words->details(flags, record);
  // A failed command returns before its answer is read, since the return fields need not have been
  // filled in. The details stay in the line, showing what was refused.
  if (error) {
    char text[128];
    // The call returns zero for a code it has no text for, and "unknown" then stands in.
    if (!mciGetErrorStringA(error, text, sizeof text)) std::snprintf(text, sizeof text, "unknown");
    return line + ": error " + std::to_string(error) + " (" + text + ")";
  }
  // A status request for the mode that returned 525 ends up as "status mode = 525".
  if (described && words->answer) line += words->answer(flags, record);
  return line;
}

}  // namespace mci
