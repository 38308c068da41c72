#include "drives/FfmpegDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "drives/Drive.h"
#include "drives/ImageFile.h"

namespace drives {

namespace {

// The demuxers of sound files a rip may come in. Which one reads a file is
// still told by its content; the list keeps a hostile file from reaching
// playlists, image sequences and the like, which open other files.
constexpr const char* kSoundDemuxers = "wv,ape,tta,mov,caf,asf,matroska,ogg,flac,wav,w64,aiff,mp3,aac,tak,shn";
// A lossy decoder's first frame after a seek overlaps the one before it (and
// MP3's draws on the bits of several): a seek in a lossy file lands this far
// ahead of its target and decodes the way to it. Lossless frames stand alone.
constexpr long long kLossyPrerollFrames = 8192;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct FormatCloser {
  void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct CodecFreer {
  void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct PacketFreer {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

// One sample as 16 bits: wider integers keep their top 16 bits (as
// libsndfile reads 24-bit files), floats are scaled and clipped.
std::int16_t ToS16(std::uint8_t v) { return static_cast<std::int16_t>((v - 128) * 256); }
std::int16_t ToS16(std::int16_t v) { return v; }
std::int16_t ToS16(std::int32_t v) { return static_cast<std::int16_t>(v >> 16); }
std::int16_t ToS16(std::int64_t v) { return static_cast<std::int16_t>(v >> 48); }
std::int16_t ToS16(double v) {
  if (!(v > -1.0)) return -32767;  // NaN too
  if (v >= 1.0) return 32767;
  return static_cast<std::int16_t>(std::lrint(v * 32767.0));
}
std::int16_t ToS16(float v) { return ToS16(static_cast<double>(v)); }

// Frames [offset, offset + count) of `frame` as stereo: its first two
// channels, or its one doubled.
template <typename Sample>
void CopyStereo(const AVFrame& frame, long long offset, long long count, std::int16_t* out) {
  const int channels = frame.ch_layout.nb_channels;
  const int right_channel = channels > 1 ? 1 : 0;
  const Sample* left = nullptr;
  const Sample* right = nullptr;
  long long stride = 1;
  if (av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame.format))) {
    left = reinterpret_cast<const Sample*>(frame.extended_data[0]) + offset;
    right = reinterpret_cast<const Sample*>(frame.extended_data[right_channel]) + offset;
  } else {
    stride = channels;
    left = reinterpret_cast<const Sample*>(frame.extended_data[0]) + offset * channels;
    right = left + right_channel;
  }
  for (long long f = 0; f < count; ++f) {
    out[f * 2] = ToS16(left[f * stride]);
    out[f * 2 + 1] = ToS16(right[f * stride]);
  }
}

// False for a sample format this does not convert.
bool ConvertStereo(const AVFrame& frame, long long offset, long long count, std::int16_t* out) {
  switch (av_get_packed_sample_fmt(static_cast<AVSampleFormat>(frame.format))) {
    case AV_SAMPLE_FMT_U8: CopyStereo<std::uint8_t>(frame, offset, count, out); return true;
    case AV_SAMPLE_FMT_S16: CopyStereo<std::int16_t>(frame, offset, count, out); return true;
    case AV_SAMPLE_FMT_S32: CopyStereo<std::int32_t>(frame, offset, count, out); return true;
    case AV_SAMPLE_FMT_S64: CopyStereo<std::int64_t>(frame, offset, count, out); return true;
    case AV_SAMPLE_FMT_FLT: CopyStereo<float>(frame, offset, count, out); return true;
    case AV_SAMPLE_FMT_DBL: CopyStereo<double>(frame, offset, count, out); return true;
    default: return false;
  }
}

class FfmpegDecoder final : public SoundDecoder {
 public:
  // From OpenFfmpegDecoder, once FFmpeg has found the stream and its decoder.
  // Throws DriveError BadImage for sound that cannot be played.
  FfmpegDecoder(std::string path, std::unique_ptr<AVFormatContext, FormatCloser> format, int stream,
                std::unique_ptr<AVCodecContext, CodecFreer> codec)
      : path_(std::move(path)), format_(std::move(format)), codec_(std::move(codec)), stream_index_(stream),
        packet_(av_packet_alloc()), frame_(av_frame_alloc()) {
    if (!packet_ || !frame_) throw std::bad_alloc();
    const AVStream& s = *format_->streams[stream_index_];
    time_base_ = s.time_base;
    rate_ = codec_->sample_rate;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec_->codec_id);
    if (descriptor == nullptr || (descriptor->props & AV_CODEC_PROP_LOSSLESS) == 0) preroll_ = kLossyPrerollFrames;
    // The length: exact from the stream's duration where the container
    // gives it (every lossless one read here does), else the file's.
    if (s.duration != AV_NOPTS_VALUE && s.duration >= 0) {
      frames_ = av_rescale_q(s.duration, time_base_, AVRational{1, rate_});
    } else if (format_->duration != AV_NOPTS_VALUE && format_->duration >= 0) {
      frames_ = av_rescale_q(format_->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, rate_});
    } else {
      BadImage(path_, "cannot be read as sound: its length is not known");
    }
    CheckSoundShape(path_, codec_->ch_layout.nb_channels, rate_, frames_);
    // Where the sound starts: the first frame's time stamp (after what the
    // decoder drops of a lossy encoder's delay), which is frame 0.
    const int got = NextFrame();
    if (got == AVERROR_EOF) {
      if (frames_ > 0) BadImage(path_, "cannot be read as sound: it holds no frame that decodes");
      return;
    }
    if (got < 0) BadImage(path_, "cannot be read as sound: " + failure_);
    if (frame_->pts == AV_NOPTS_VALUE) BadImage(path_, "cannot be read as sound: its frames carry no time stamps");
    origin_ = frame_->pts;
    try {
      SettleLength();
      Seek(0);
    } catch (const DriveError&) {
      // A file that cannot be read from its start is no sound to play.
      BadImage(path_, "cannot be read as sound: " + failure_);
    }
    CheckSoundShape(path_, codec_->ch_layout.nb_channels, rate_, frames_);
  }

  int Rate() const override { return rate_; }
  long long Frames() const override { return frames_; }

  void Seek(long long frame) override {
    // Seek to a time stamp at or before the target (ahead by the preroll),
    // then decode and drop the way to it; a seek that lands past it tries
    // again from further back. A lossy file's start may lie before stamp 0
    // (a packet that primes the decoder, whose sound the decoder drops), so
    // the tries go back to before it, and last to stamp 0 itself.
    long long aim = frame - preroll_;
    bool landed = false;
    for (long long back = rate_; !landed; back *= 2) {
      aim = std::max(aim, -preroll_);
      landed = LandsAtOrBefore(aim, frame);
      if (aim == -preroll_) break;
      aim -= back;
    }
    if (!landed && (preroll_ == 0 || !LandsAtOrBefore(0, frame))) {
      Fail("frame " + std::to_string(frame) + " cannot be reached: every seek fails or lands after it");
    }
    Skip(frame - position_);
  }

  long long Read(std::int16_t* out, long long frames) override {
    long long done = 0;
    while (done < frames && position_ < frames_) {
      TakeNextFrameWhenUsed();
      const long long take = std::min({static_cast<long long>(frame_->nb_samples) - offset_, frames - done, frames_ - position_});
      if (!ConvertStereo(*frame_, offset_, take, out + done * 2)) {
        Fail(std::string("its samples are in a format that is not read (") +
             av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame_->format)) + ")");
      }
      offset_ += take;
      position_ += take;
      done += take;
    }
    return done;
  }

 private:
  // Checks the declared length against the decoded end of the file, as
  // some containers do not give it exactly: CAF counts whole packets though
  // the last decodes to fewer frames, ASF and Matroska count milliseconds.
  // Only a last frame shorter than the others shortens a lossless file's
  // length; a file that ends early in any other way keeps its declared
  // length, and its reads fail.
  void SettleLength() {
    if (frames_ == 0) return;
    // From far enough back to see a whole frame before the last.
    constexpr long long kTailFrames = 32768;
    const long long from = std::max(0LL, frames_ - 1 - kTailFrames);
    if (av_seek_frame(format_.get(), stream_index_, StampOf(from), AVSEEK_FLAG_BACKWARD) < 0) return;
    avcodec_flush_buffers(codec_.get());
    draining_ = false;
    long long end = -1;
    long long last = 0;
    long long widest = std::max(0, format_->streams[stream_index_]->codecpar->frame_size);
    for (;;) {
      const int got = NextFrame();
      if (got == AVERROR_EOF) break;
      if (got < 0) return;
      last = frame_->nb_samples;
      widest = std::max(widest, last);
      // A frame without a stamp (ASF stamps only a packet's first) follows on.
      if (frame_->pts != AV_NOPTS_VALUE) {
        if (FramePosition() < 0) return;
        end = FramePosition();
      }
      if (end >= 0) end += last;
    }
    // A lossy container's length may be rounded (ASF's to the millisecond)
    // or count an encoder's last frame it never wrote: short by less than
    // a frame, its decoded end is the length.
    const bool last_frame_short = last < widest || preroll_ > 0;
    if (end >= 0 && end < frames_ && last_frame_short && frames_ - end < widest) frames_ = end;
    // A length in stamps coarser than a frame of sound (Matroska's
    // milliseconds) is the decoded end's, rounded either way.
    if (end >= 0 && Tick() > 1 && std::abs(end - frames_) <= Tick()) frames_ = end;
  }

  // The file's frame at the start of frame_, from its time stamp; -1 for a
  // stamp that cannot be one (a damaged file's).
  long long FramePosition() const {
    std::int64_t since = 0;
    if (__builtin_sub_overflow(frame_->pts, origin_, &since)) return -1;
    const long long position = av_rescale_q(since, time_base_, AVRational{1, rate_});
    // Stamps coarser than a frame of sound (ASF's and Matroska's
    // milliseconds) put a frame only near its place; frames of one fixed
    // length (as WMA's are) fall on a grid of that length from the start,
    // which tells the place exactly. A place on the grid further than a tick
    // from the stamp's is no such grid (frames of varying length).
    const long long tick = Tick();
    if (tick <= 1 || frame_grid_ <= 0 || position < 0) return position;
    const long long on_grid = (position + frame_grid_ / 2) / frame_grid_ * frame_grid_;
    return std::abs(on_grid - position) <= tick ? on_grid : position;
  }
  // Frames of sound in one tick of the stream's time stamps (rounded up).
  long long Tick() const {
    return (static_cast<long long>(time_base_.num) * rate_ + time_base_.den - 1) / time_base_.den;
  }
  // The time stamp of the file's frame `frame`.
  std::int64_t StampOf(long long frame) {
    std::int64_t stamp = 0;
    if (__builtin_add_overflow(origin_, av_rescale_q(frame, AVRational{1, rate_}, time_base_), &stamp)) {
      Fail("its time stamps run out of range (the file is damaged)");
    }
    return stamp;
  }

  // Seeks backward to the stamp of frame `aim` and decodes the first frame
  // there: whether it starts at or before `frame`.
  bool LandsAtOrBefore(long long aim, long long frame) {
    const int sought = av_seek_frame(format_.get(), stream_index_, StampOf(aim), AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(codec_.get());
    draining_ = false;
    offset_ = 0;
    if (sought < 0) return false;
    const int got = NextFrame();
    if (got == AVERROR_EOF) CutShort();
    if (got < 0) Fail(failure_);
    position_ = frame_->pts == AV_NOPTS_VALUE ? -1 : FramePosition();
    return position_ >= 0 && position_ <= frame;
  }

  // Decodes the next frame once the reading has used up the one it holds.
  void TakeNextFrameWhenUsed() {
    if (offset_ < frame_->nb_samples) return;
    const int got = NextFrame();  // a frame of at least one sample, or a failure
    if (got == AVERROR_EOF) CutShort();
    if (got < 0) Fail(failure_);
    offset_ = 0;
  }

  // Decodes frames and drops `frames` of them.
  void Skip(long long frames) {
    while (frames > 0) {
      TakeNextFrameWhenUsed();
      const long long take = std::min(static_cast<long long>(frame_->nb_samples) - offset_, frames);
      offset_ += take;
      position_ += take;
      frames -= take;
    }
  }

  // The next decoded frame of the stream into frame_: 0, AVERROR_EOF at the
  // end, or another error with failure_ saying what went wrong.
  int NextFrame() {
    av_frame_unref(frame_.get());
    for (;;) {
      const int received = avcodec_receive_frame(codec_.get(), frame_.get());
      if (received == 0) {
        if (frame_->sample_rate != rate_) {
          failure_ = "its sample rate changes from " + std::to_string(rate_) + " to " + std::to_string(frame_->sample_rate) + " Hz";
          return AVERROR_INVALIDDATA;
        }
        if (frame_->ch_layout.nb_channels < 1) {
          failure_ = "a frame holds no channels";
          return AVERROR_INVALIDDATA;
        }
        if (frame_->nb_samples > 0) {
          frame_grid_ = std::max(frame_grid_, static_cast<long long>(frame_->nb_samples));
          return 0;
        }
        av_frame_unref(frame_.get());
        continue;
      }
      if (received == AVERROR_EOF) return received;
      if (received != AVERROR(EAGAIN)) {
        failure_ = "it does not decode (" + AvError(received) + "; the file is damaged)";
        return received;
      }
      if (draining_) return AVERROR_EOF;
      const int read = av_read_frame(format_.get(), packet_.get());
      if (read == AVERROR_EOF) {
        draining_ = true;
        avcodec_send_packet(codec_.get(), nullptr);
        continue;
      }
      if (read < 0) {
        failure_ = "it cannot be read on (" + AvError(read) + "; the file is cut short or damaged)";
        return read;
      }
      if (packet_->stream_index != stream_index_) {
        av_packet_unref(packet_.get());
        continue;
      }
      const int sent = avcodec_send_packet(codec_.get(), packet_.get());
      av_packet_unref(packet_.get());
      if (sent < 0) {
        failure_ = "it does not decode (" + AvError(sent) + "; the file is damaged)";
        return sent;
      }
    }
  }

  [[noreturn]] void Fail(const std::string& why) {
    failure_ = why;
    throw DriveError(DriveFault::ReadError, "cannot read '" + path_ + "': " + why);
  }
  [[noreturn]] void CutShort() {
    Fail("it ends after frame " + std::to_string(position_) + " of the " + std::to_string(frames_) +
         " its stream declares (the file is cut short or damaged)");
  }

  std::string path_;
  std::unique_ptr<AVFormatContext, FormatCloser> format_;
  std::unique_ptr<AVCodecContext, CodecFreer> codec_;
  int stream_index_;
  std::unique_ptr<AVPacket, PacketFreer> packet_;
  std::unique_ptr<AVFrame, FrameFreer> frame_;
  AVRational time_base_{1, 1};
  int rate_ = 0;
  long long frames_ = 0;
  long long preroll_ = 0;
  std::int64_t origin_ = 0;  // the time stamp of frame 0
  // The frame in frame_ and how far into it the reading stands.
  long long offset_ = 0;
  long long position_ = 0;  // the file's frame at frame_ + offset_
  bool draining_ = false;   // the demuxer has ended; the decoder gives what it holds
  long long frame_grid_ = 0;  // the longest frame decoded yet
  std::string failure_;
};

}  // namespace

std::unique_ptr<SoundDecoder> OpenFfmpegDecoder(const std::string& path, std::string* refusal) {
  // FFmpeg's own messages would go to the terminal; the reasons come back in
  // the errors instead.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

  // A plain local file only: "file:" keeps a name with a colon from being
  // taken for a protocol, and no other protocol may be opened on the file's
  // say (a playlist naming URLs, say).
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set(&options, "format_whitelist", kSoundDemuxers, 0);
  AVFormatContext* opened = nullptr;
  const int open = avformat_open_input(&opened, ("file:" + path).c_str(), nullptr, &options);
  av_dict_free(&options);
  if (open < 0) {
    *refusal = AvError(open);
    return nullptr;
  }
  std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
  const int probed = avformat_find_stream_info(format.get(), nullptr);
  if (probed < 0) {
    *refusal = AvError(probed);
    return nullptr;
  }
  const AVCodec* decoder = nullptr;
  const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (stream < 0 || decoder == nullptr) {
    *refusal = stream == AVERROR_DECODER_NOT_FOUND ? "no decoder for its sound" : "it holds no sound";
    return nullptr;
  }
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (static_cast<int>(i) != stream) format->streams[i]->discard = AVDISCARD_ALL;
  }
  std::unique_ptr<AVCodecContext, CodecFreer> codec(avcodec_alloc_context3(decoder));
  if (!codec) throw std::bad_alloc();
  const AVStream& s = *format->streams[stream];
  int ready = avcodec_parameters_to_context(codec.get(), s.codecpar);
  codec->pkt_timebase = s.time_base;
  codec->thread_count = 1;
  if (ready >= 0) ready = avcodec_open2(codec.get(), decoder, nullptr);
  if (ready < 0) {
    *refusal = "its " + std::string(decoder->name) + " decoder cannot start (" + AvError(ready) + ")";
    return nullptr;
  }
  if (s.time_base.num <= 0 || s.time_base.den <= 0) BadImage(path, "cannot be read as sound: its stream has no time base");
  CheckSoundShape(path, codec->ch_layout.nb_channels, codec->sample_rate, 0);
  return std::make_unique<FfmpegDecoder>(path, std::move(format), stream, std::move(codec));
}

}  // namespace drives
