/*
 * Makes the files the drive tests read and tells, from samples read back, which file and sector
 * they came from. WriteMarkedBin and OriginOf hold the two halves of one formula, so a change to
 * the marking has to be made in both. The printers at the end serve GoogleTest's failure messages.
 */
#include "ImageFiles.h"

#include <sndfile.h>

#include <fstream>
#include <stdexcept>

namespace drives_test {

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // A failed open also leaves the stream in a failed state, so this one check covers opening and
  // writing.
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteMarkedBin(const std::string& path, int file_id, int sectors, bool big_endian, int extra_bytes) {
  std::vector<char> bytes;
  bytes.reserve(static_cast<std::size_t>(sectors) * drives::kBytesPerSector + static_cast<std::size_t>(extra_bytes));
  for (int sector = 0; sector < sectors; ++sector) {
    for (int i = 0; i < drives::kSamplesPerSector; ++i) {
      // Sector 5 of file 2 has 5 on the left and 200, 201 up to 299, then 200 again, on the right.
      // OriginOf reads the values back as signed, so sectors must stay below 32768 and file ids at
      // or below 326.
      auto value = static_cast<std::uint16_t>(i % 2 == 0 ? sector : file_id * 100 + (i / 2) % 100);
      char low = static_cast<char>(value & 0xFF);
      char high = static_cast<char>(value >> 8);
      bytes.push_back(big_endian ? high : low);
      bytes.push_back(big_endian ? low : high);
    }
  }
  bytes.insert(bytes.end(), static_cast<std::size_t>(extra_bytes), '\0');
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteSound(const std::string& path, int major_format, int subtype, int rate, int channels, int frames) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = major_format | subtype;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  // With no handle to ask, sf_strerror(nullptr) tells why the last open failed.
  if (file == nullptr) throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
  std::vector<short> silence(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels), 0);
  sf_writef_short(file, silence.data(), frames);
  sf_close(file);
}

Origin OriginOf(const std::int16_t* sector) {
  bool silent = true;
  for (int i = 0; i < drives::kSamplesPerSector; ++i) silent = silent && sector[i] == 0;
  // Silence is settled first: taken as a mark, zeros would mean file 0, sector 0, and fail the
  // check below at the second right sample.
  if (silent) return kSilence;
  // The first right sample is the file id times 100 exactly, so the division gives the id back;
  // the loop then holds every sample to that guess.
  Origin origin{sector[1] / 100, sector[0]};
  for (int i = 0; i < drives::kSamplesPerSector; ++i) {
    int expected = i % 2 == 0 ? origin.sector : origin.file * 100 + (i / 2) % 100;
    if (sector[i] != expected) throw std::runtime_error("a sector mixes samples from several places");
  }
  return origin;
}

// The drive must be ready to read, as after Claim; its errors pass through to the caller.
std::vector<std::int16_t> ReadSectors(drives::Drive& drive, int first, int count) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(count) * drives::kSamplesPerSector);
  drive.ReadAudio(units::Sectors{first}, units::Sectors{count}, samples.data());
  return samples;
}

}  // namespace drives_test

namespace drives {

// These printers live in the types' own namespace because GoogleTest finds PrintTo by
// argument-dependent lookup.
void PrintTo(const DiscText& text, std::ostream* out) {
  if (!text.title.empty() || !text.performer.empty())
    *out << " \"" << text.title << "\" by \"" << text.performer << "\"";
}

void PrintTo(const Track& track, std::ostream* out) {
  *out << "{track " << track.number << " at " << track.start << " for " << track.length
       << (track.audio ? "" : ", data");
  PrintTo(track.text, out);
  *out << "}";
}

void PrintTo(const TableOfContents& toc, std::ostream* out) {
  for (const Track& track : toc.tracks) PrintTo(track, out);
  *out << " lead-out " << toc.leadout;
  PrintTo(toc.text, out);
}

}  // namespace drives
