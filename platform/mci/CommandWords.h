#pragma once
// The words the device trace uses for each command: one table, read after a
// command has run, so the drivers never build trace text themselves.
//
// A line is the command's word, then its flags and record in words, then
// " = result" when it succeeded and the command answers something, or
// ": error N (text)" when it failed. For example:
//   open cdaudio = device 1
//   status position = 0x00020301
//   play from 0x00000102 to 0x00000003
//   seek to start: error 276 (...)
// Values from the caller's record are written as it sent them (packed in the
// device's time format); answers as the device gave them.

#include <string>

#include "mmsystem/Mci.h"

namespace mci {

struct CommandWords {
  UINT message;
  const char* word;
  // The command cannot run without its record (else the record is optional).
  bool needs_record;
  // Words for the flags and the record, each with a leading space, or null
  // for none. Not called for a command that lacks the record it needs; a
  // command whose record may be left out is described with an empty one, as
  // the device runs it.
  std::string (*details)(DWORD flags, DWORD_PTR record);
  // The answer left in the record after success, or null for none.
  std::string (*answer)(DWORD flags, DWORD_PTR record);
};

// The table's entry for a message, or null for one it does not know.
const CommandWords* WordsFor(UINT message);

// The trace line for a command that ran and returned `error`.
std::string TraceLine(UINT message, DWORD flags, DWORD_PTR record, MCIERROR error);

}  // namespace mci
