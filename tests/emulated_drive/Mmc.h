#pragma once
// The SCSI/MMC packet commands the emulated drive answers, as a drive's
// firmware would: a status (GOOD or CHECK CONDITION) with fixed-format sense
// data, and the data it transferred. Reached through SG_IO and
// CDROM_SEND_PACKET. Commands it does not know answer CHECK CONDITION,
// ILLEGAL REQUEST, INVALID COMMAND OPERATION CODE (05/20/00).

#include <cstddef>
#include <cstdint>
#include <string>

#include "SharedState.h"

namespace emulated {

struct Sense {
  std::uint8_t key = 0, asc = 0, ascq = 0;
  std::uint32_t information = 0;  // the failing LBA of a read
  bool information_valid = false;
};

struct ScsiResult {
  bool good = true;
  Sense sense;
  std::size_t transferred = 0;
  // The 18 bytes of fixed-format sense data.
  void SenseBytes(std::uint8_t* out) const;
};

constexpr std::uint8_t kStatusGood = 0x00, kStatusCheckCondition = 0x02;

ScsiResult RunScsi(const Config& config, const std::uint8_t* cdb, std::size_t cdb_length, std::uint8_t* data,
                   std::size_t data_length);

enum class SectorKind { Any, Audio, Data };
// Reads `count` raw sectors from `lba`, taking the configured time per
// sector. Sectors not of the kind wanted (a data sector read as audio) fail
// with ILLEGAL MODE FOR THIS TRACK, unreadable ones with a medium error
// naming the sector; `transferred` counts the bytes read before.
ScsiResult ReadRawSectors(const Config& config, int lba, int count, SectorKind want, std::uint8_t* out);

// Appends "what" to the state folder's `commands` file the first time this
// process sees it: the list of every command the drive was asked.
void NoteCommand(const Config& config, const std::string& what);

}  // namespace emulated
