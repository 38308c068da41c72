/*
 * Turns finished 16-bit CD sound into files plus a cue sheet that describes them. WriteDisc drives
 * everything: it pads the tracks, writes the sound by way of WriteRaw or WriteSound, and builds
 * the sheet text alongside. The sheet goes to disk last, after the sound files have been written
 * without an error. Index times are counted in CD sectors of the original samples, so they hold
 * for resampled and mono files too. The kSoundKinds table decides how a libsndfile format is
 * named, encoded and converted.
 */
#include "DiscWriter.h"

#include <sndfile.h>
#include <soxr.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace demo_disc {
namespace {

// Formats a sector count as minutes:seconds:frames, with 75 sectors to the second. For example,
// 1000 sectors are 13 seconds (975 sectors) and 25 over, giving 00:13:25.
std::string CueTime(long long sectors) {
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", sectors / 75 / 60, sectors / 75 % 60, sectors % 75);
  return text;
}

// In append mode the bytes land after whatever the file already holds, so a caller starting a new
// disc has to remove the old file first.
void WriteRaw(const std::filesystem::path& path, const std::vector<std::int16_t>& samples, bool append) {
  std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  std::vector<char> bytes;
  bytes.reserve(samples.size() * 2);
  for (std::int16_t sample : samples) {
    // Going through the unsigned type makes the shift below work on a non-negative value: -2
    // becomes 0xFFFE and is stored as FE FF.
    auto value = static_cast<std::uint16_t>(sample);
    bytes.push_back(static_cast<char>(value & 0xFF));  // little-endian, whatever the host
    bytes.push_back(static_cast<char>(value >> 8));
  }
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open ends up here as well, since the stream keeps its failure state through the
  // write.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

struct SoundKind {
  ImageFormat format;
  const char* name;       // on the command line
  const char* extension;  // of the files
  const char* type_word;  // in the sheet
  int sf_format;
  int rate;
  int channels;
};

// The sheet's word need not match the extension: Opus and Vorbis files are announced as WAVE. A
// row added here is picked up by ParseImageFormat and its error text without further changes.
constexpr SoundKind kSoundKinds[] = {
    {ImageFormat::Wave, "wave", ".wav", "WAVE", SF_FORMAT_WAV | SF_FORMAT_PCM_16, kSampleRate, 2},
    {ImageFormat::Flac, "flac", ".flac", "FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, kSampleRate, 2},
    {ImageFormat::Flac48k, "flac-48k", ".flac", "FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 2},
    {ImageFormat::WaveMono, "wave-mono", ".wav", "WAVE", SF_FORMAT_WAV | SF_FORMAT_PCM_16, kSampleRate, 1},
    {ImageFormat::Aiff24, "aiff-24", ".aiff", "AIFF", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, kSampleRate, 2},
    {ImageFormat::Mp3, "mp3", ".mp3", "MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, kSampleRate, 2},
    {ImageFormat::Mp3AsWave, "mp3-as-wave", ".mp3", "WAVE", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, kSampleRate, 2},
    {ImageFormat::Opus, "opus", ".opus", "WAVE", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2},
    {ImageFormat::Vorbis, "vorbis", ".ogg", "WAVE", SF_FORMAT_OGG | SF_FORMAT_VORBIS, kSampleRate, 2},
};

// Gives null for Bin and BinPerTrack, which have no row. WriteDisc handles those two before it
// dereferences the result, so any other ImageFormat value needs a row in the table.
const SoundKind* SoundKindOf(ImageFormat format) {
  for (const SoundKind& kind : kSoundKinds)
    if (kind.format == format) return &kind;
  return nullptr;
}

// CD sound as the kind holds it: mixed to mono, or resampled.
std::vector<std::int16_t> Converted(const std::vector<std::int16_t>& samples, const SoundKind& kind) {
  // This branch returns before the rate is looked at, so a mono row must stay at kSampleRate. The
  // sum is formed as int and cannot overflow 16 bits; 100 and 51 give 75, the half being dropped.
  if (kind.channels == 1) {
    std::vector<std::int16_t> mono(samples.size() / 2);
    for (std::size_t f = 0; f < mono.size(); ++f) mono[f] = static_cast<std::int16_t>((samples[f * 2] + samples[f * 2 + 1]) / 2);
    return mono;
  }
  if (kind.rate == kSampleRate) return samples;
  const std::size_t in_frames = samples.size() / 2;
  // Rounds up so that a partial last frame still has room. A whole CD sector converts exactly: 588
  // frames at 44100 Hz become 640 at 48000 Hz.
  const std::size_t out_frames = (in_frames * static_cast<std::size_t>(kind.rate) + kSampleRate - 1) / kSampleRate;
  std::vector<std::int16_t> out(out_frames * 2);
  // Without this spec soxr would take the buffers for 32-bit floats, its default.
  const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  std::size_t done = 0;
  soxr_error_t error = soxr_oneshot(kSampleRate, kind.rate, 2, samples.data(), in_frames, nullptr, out.data(),
                                    out_frames, &done, &io, nullptr, nullptr);
  if (error != nullptr) throw std::runtime_error(std::string("cannot resample: ") + error);
  return out;
}

void WriteSound(const std::filesystem::path& path, const std::vector<std::int16_t>& samples, const SoundKind& kind) {
  const std::vector<std::int16_t> sound = Converted(samples, kind);
  SF_INFO info{};
  info.samplerate = kind.rate;
  info.channels = kind.channels;
  info.format = kind.sf_format;
  SNDFILE* file = sf_open(path.string().c_str(), SFM_WRITE, &info);
  // With no handle to ask, sf_strerror(nullptr) reports why the latest open failed.
  if (file == nullptr) throw std::runtime_error("cannot write " + path.string() + ": " + sf_strerror(nullptr));
  // Written as 32-bit samples, exact for every width: libsndfile 1.2.0
  // encodes MP3 from 16-bit samples as noise.
  std::vector<int> wide(sound.begin(), sound.end());
  // Moves each sample into the top 16 bits of an int. The extreme -32768 becomes -2147483648,
  // which still fits.
  for (int& sample : wide) sample *= 65536;
  // libsndfile counts frames here, not samples, so stereo sound has half as many as the vector has
  // entries.
  sf_count_t frames = static_cast<sf_count_t>(sound.size() / static_cast<std::size_t>(kind.channels));
  sf_count_t written = sf_writef_int(file, wide.data(), frames);
  sf_close(file);
  if (written != frames) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

// The two raw layouts are matched by hand because they have no table row. The list of names grows
// during the search and is complete by the time the exception needs it.
ImageFormat ParseImageFormat(const std::string& name) {
  if (name == "bin") return ImageFormat::Bin;
  if (name == "bin-per-track") return ImageFormat::BinPerTrack;
  if (name == "wave") return ImageFormat::Wave;
  std::string names = "bin, bin-per-track";
  for (const SoundKind& kind : kSoundKinds) {
    if (name == kind.name) return kind.format;
    names += std::string(", ") + kind.name;
  }
  throw std::invalid_argument("unknown format '" + name + "' (" + names + ")");
}

// Takes the tracks by value because it lengthens them; the caller's copy stays as it was.
std::string WriteDisc(const std::string& folder, const std::string& name, const std::string& disc_title,
                      std::vector<DiscTrack> tracks, ImageFormat format) {
  std::filesystem::create_directories(folder);
  const std::size_t sector_samples = kFramesPerSector * 2;
  for (DiscTrack& track : tracks) {
    // Rounds up to a multiple of 1176 samples: 1177 become 2352, 1176 stay, and an empty track
    // stays empty. Indexes can only name whole sectors, so in a single BIN an unpadded track would
    // shift all later ones off their index times.
    std::size_t padded = (track.samples.size() + sector_samples - 1) / sector_samples * sector_samples;
    track.samples.resize(padded, 0);
  }

  std::string cue = "REM made by make_disc\nPERFORMER \"Quorvane\"\nTITLE \"" + disc_title + "\"\n";
  long long file_sector = 0;  // where the current file is at, for one-file discs
  if (format == ImageFormat::Bin) {
    std::string file_name = name + ".bin";
    cue += "FILE \"" + file_name + "\" BINARY\n";
    // WriteRaw appends every track to this file, so the sound of an earlier run would otherwise
    // stay in front and the indexes would point into it. A file that doesn't exist is no error.
    std::filesystem::remove(std::filesystem::path(folder) / file_name);
  }
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const DiscTrack& track = tracks[i];
    char number[24];
    std::snprintf(number, sizeof number, "%02zu", i + 1);
    if (format != ImageFormat::Bin) {
      // A file per track restarts the clock. The second tone track has its INDEX 01 at 00:01:00 in
      // its own file, but at 00:04:00 in a single BIN, after 225 sectors of track 1 and 75 of
      // pregap.
      file_sector = 0;
      std::string file_name = name + " " + number;
      if (format == ImageFormat::BinPerTrack) {
        file_name += ".bin";
        WriteRaw(std::filesystem::path(folder) / file_name, track.samples, false);
        cue += "FILE \"" + file_name + "\" BINARY\n";
      } else {
        const SoundKind& kind = *SoundKindOf(format);
        file_name += kind.extension;
        WriteSound(std::filesystem::path(folder) / file_name, track.samples, kind);
        cue += "FILE \"" + file_name + "\" " + kind.type_word + "\n";
      }
    } else {
      WriteRaw(std::filesystem::path(folder) / (name + ".bin"), track.samples, true);
    }
    cue += std::string("  TRACK ") + number + " AUDIO\n";
    cue += "    TITLE \"" + track.title + "\"\n";
    // The pregap is part of the samples just written, so INDEX 00 is where the track's sound
    // begins and INDEX 01 lies that many sectors further on.
    if (track.pregap_sectors > 0) cue += "    INDEX 00 " + CueTime(file_sector) + "\n";
    cue += "    INDEX 01 " + CueTime(file_sector + track.pregap_sectors) + "\n";
    file_sector += static_cast<long long>(track.samples.size() / sector_samples);
  }

  std::filesystem::path cue_path = std::filesystem::path(folder) / (name + ".cue");
  std::ofstream out(cue_path, std::ios::trunc);
  out << cue;
  // Closing flushes the buffer, so a write that fails only at that point is still seen by the
  // check below.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + cue_path.string());
  return cue_path.string();
}

}  // namespace demo_disc
