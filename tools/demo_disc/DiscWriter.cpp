#include "DiscWriter.h"

#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace demo_disc {
namespace {

std::string CueTime(long long sectors) {
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", sectors / 75 / 60, sectors / 75 % 60, sectors % 75);
  return text;
}

void WriteRaw(const std::filesystem::path& path, const std::vector<std::int16_t>& samples, bool append) {
  std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  std::vector<char> bytes;
  bytes.reserve(samples.size() * 2);
  for (std::int16_t sample : samples) {
    auto value = static_cast<std::uint16_t>(sample);
    bytes.push_back(static_cast<char>(value & 0xFF));  // little-endian, whatever the host
    bytes.push_back(static_cast<char>(value >> 8));
  }
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteSound(const std::filesystem::path& path, const std::vector<std::int16_t>& samples, int major_format) {
  SF_INFO info{};
  info.samplerate = kSampleRate;
  info.channels = 2;
  info.format = major_format | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.string().c_str(), SFM_WRITE, &info);
  if (file == nullptr) throw std::runtime_error("cannot write " + path.string() + ": " + sf_strerror(nullptr));
  sf_count_t frames = static_cast<sf_count_t>(samples.size() / 2);
  sf_count_t written = sf_writef_short(file, samples.data(), frames);
  sf_close(file);
  if (written != frames) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

ImageFormat ParseImageFormat(const std::string& name) {
  if (name == "bin") return ImageFormat::Bin;
  if (name == "bin-per-track") return ImageFormat::BinPerTrack;
  if (name == "wave") return ImageFormat::Wave;
  if (name == "flac") return ImageFormat::Flac;
  throw std::invalid_argument("unknown format '" + name + "' (bin, bin-per-track, wave or flac)");
}

std::string WriteDisc(const std::string& folder, const std::string& name, const std::string& disc_title,
                      std::vector<DiscTrack> tracks, ImageFormat format) {
  std::filesystem::create_directories(folder);
  const std::size_t sector_samples = kFramesPerSector * 2;
  for (DiscTrack& track : tracks) {
    std::size_t padded = (track.samples.size() + sector_samples - 1) / sector_samples * sector_samples;
    track.samples.resize(padded, 0);
  }

  std::string cue = "REM made by make_disc\nPERFORMER \"Quorvane\"\nTITLE \"" + disc_title + "\"\n";
  long long file_sector = 0;  // where the current file is at, for one-file discs
  if (format == ImageFormat::Bin) {
    std::string file_name = name + ".bin";
    cue += "FILE \"" + file_name + "\" BINARY\n";
    std::filesystem::remove(std::filesystem::path(folder) / file_name);
  }
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const DiscTrack& track = tracks[i];
    char number[24];
    std::snprintf(number, sizeof number, "%02zu", i + 1);
    if (format != ImageFormat::Bin) {
      file_sector = 0;
      std::string file_name = name + " " + number;
      if (format == ImageFormat::BinPerTrack) {
        file_name += ".bin";
        WriteRaw(std::filesystem::path(folder) / file_name, track.samples, false);
        cue += "FILE \"" + file_name + "\" BINARY\n";
      } else if (format == ImageFormat::Wave) {
        file_name += ".wav";
        WriteSound(std::filesystem::path(folder) / file_name, track.samples, SF_FORMAT_WAV);
        cue += "FILE \"" + file_name + "\" WAVE\n";
      } else {
        file_name += ".flac";
        WriteSound(std::filesystem::path(folder) / file_name, track.samples, SF_FORMAT_FLAC);
        cue += "FILE \"" + file_name + "\" FLAC\n";
      }
    } else {
      WriteRaw(std::filesystem::path(folder) / (name + ".bin"), track.samples, true);
    }
    cue += std::string("  TRACK ") + number + " AUDIO\n";
    cue += "    TITLE \"" + track.title + "\"\n";
    if (track.pregap_sectors > 0) cue += "    INDEX 00 " + CueTime(file_sector) + "\n";
    cue += "    INDEX 01 " + CueTime(file_sector + track.pregap_sectors) + "\n";
    file_sector += static_cast<long long>(track.samples.size() / sector_samples);
  }

  std::filesystem::path cue_path = std::filesystem::path(folder) / (name + ".cue");
  std::ofstream out(cue_path, std::ios::trunc);
  out << cue;
  out.close();
  if (!out) throw std::runtime_error("cannot write " + cue_path.string());
  return cue_path.string();
}

}  // namespace demo_disc
