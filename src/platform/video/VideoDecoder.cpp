/*
 * A worker thread turns a clip into timed RGBA pictures, and the main thread takes the one due.
 * Pixel buffers travel in a circle: Run() takes one from _spare, fills it and queues it in _ready,
 * FrameAt() moves it to the caller, and the caller's previous buffer returns to _spare. One mutex
 * guards the queue, the pool and the flags, and _changed signals both sides about room, new
 * frames, seeks, errors and stopping. Seek() raises _generation, by which the worker recognises a
 * result begun before the seek and recycles it. Opening, reading and converting happen outside the
 * lock, so the main thread is not held up by them.
 */
#include "platform/video/VideoDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/video/VideoLibraries.h"

namespace zr {

namespace {

// Makes a buffer longer than its picture: 1280 x 720 needs 3,686,400 bytes and gets 3,686,656.
// Readers must take the picture's size from the output width and height, not from the vector's
// size.
constexpr size_t FRAME_MARGIN = 256;

std::string AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  Av().av_strerror(code, buf, sizeof buf);
  return buf;
}

// The library's free functions take the address of a pointer and null it, so this deleter and
// those below pass the address of their own parameter copy.
struct FormatCloser {
  void operator()(AVFormatContext* f) const { Av().avformat_close_input(&f); }
};
struct CodecCloser {
  void operator()(AVCodecContext* c) const { Av().avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { Av().av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { Av().av_packet_free(&p); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// Opens a file's container; "" on success, else the reason.
std::string OpenFormat(const std::string& file, FormatPtr* out) {
  // With an error code these checks do not throw; a path that cannot be examined is reported as
  // missing.
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return "is missing";
  if (std::filesystem::is_directory(file, ec)) return "is not a video (it is a folder)";
  AVFormatContext* f = nullptr;
  int rc = Av().avformat_open_input(&f, file.c_str(), nullptr, nullptr);
  if (rc < 0) return "is not a video (" + AvError(rc) + ")";
  // Ownership moves to the caller before the streams are probed, so a failure in the next step
  // still closes the file. A failed open needs no closing, since the library frees the context
  // itself.
  out->reset(f);
  rc = Av().avformat_find_stream_info(f, nullptr);
  if (rc < 0) return "is not a video (" + AvError(rc) + ")";
  return "";
}

// Creates and opens a decoder for one stream; "" on success, else the reason. `out` is set only on
// success, and a half-prepared context is freed by its own pointer on the way out.
std::string OpenCodec(AVStream* stream, int threads, CodecPtr* out) {
  const AVCodec* codec = Av().avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return "uses a codec that cannot be decoded here (" + std::string(Av().avcodec_get_name(stream->codecpar->codec_id)) + ")";
  CodecPtr ctx(Av().avcodec_alloc_context3(codec));
  if (!ctx) return "cannot be decoded (out of memory)";
  int rc = Av().avcodec_parameters_to_context(ctx.get(), stream->codecpar);
  if (rc >= 0) {
    // The thread count and the packet time base have to be in place before avcodec_open2, which
    // reads them while it sets the decoder up.
    ctx->thread_count = threads;
    ctx->pkt_timebase = stream->time_base;
    rc = Av().avcodec_open2(ctx.get(), codec, nullptr);
  }
  if (rc < 0) return "cannot be decoded (" + AvError(rc) + ")";
  *out = std::move(ctx);
  return "";
}

// Whether the file's index points past its end: a container that lists its samples up front (as MP4 files
// made for streaming do) still opens when the data is cut short.
std::string CheckIndex(AVFormatContext* f, int streamIndex) {
  int64_t size = f->pb ? Av().avio_size(f->pb) : -1;
  // A source of unknown size cannot be checked and passes, as does a stream without index entries
  // below.
  if (size <= 0) return "";
  AVStream* st = f->streams[streamIndex];
  int n = Av().avformat_index_get_entries_count(st);
  if (n <= 0) return "";
  // Only the last entry is compared. If it starts at byte 9,000,000 and is 50,000 long, the file
  // must hold at least 9,050,000 bytes; one of 8,000,000 is reported as truncated.
  const AVIndexEntry* last = Av().avformat_index_get_entry(st, n - 1);
  if (last && last->pos + last->size > size)
    return "is truncated (its data ends at byte " + std::to_string(size) + ", its index reaches byte " +
           std::to_string(last->pos + last->size) + ")";
  return "";
}

// Writes the low `bytes` bytes of value, lowest first, as WAV headers need: 44100 (0xAC44) in four
// bytes becomes 44 AC 00 00. The vector must already reach at + bytes, since nothing is grown
// here.
void PutLe(std::vector<unsigned char>& v, size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) v[at + static_cast<size_t>(i)] = static_cast<unsigned char>((value >> (8 * i)) & 0xff);
}

// Decodes a file's sound track into a WAV file of 16-bit samples; "" on success.
std::string DecodeSound(const std::string& file, std::vector<unsigned char>* wav, int* rate, int* channelsOut) {
  FormatPtr f;
  if (std::string why = OpenFormat(file, &f); !why.empty()) return why;
  int index = Av().av_find_best_stream(f.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) return "has no sound";
  CodecPtr codec;
  if (std::string why = OpenCodec(f->streams[index], 1, &codec); !why.empty()) return "sound " + why;
  // Mono stays mono and anything with more than two channels is mixed down to stereo. The sample
  // rate is the same on both sides of the converter; only the sample format and the layout change.
  const int channels = std::clamp(codec->ch_layout.nb_channels, 1, 2);
  AVChannelLayout outLayout;
  Av().av_channel_layout_default(&outLayout, channels);
  SwrContext* swr = nullptr;
  int rc = Av().swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, codec->sample_rate, &codec->ch_layout,
                               codec->sample_fmt, codec->sample_rate, 0, nullptr);
  if (rc < 0 || Av().swr_init(swr) < 0) {
    Av().swr_free(&swr);
    return "sound cannot be converted";
  }
  // Room for the header, filled in last because two of its fields depend on the amount of sound
  // decoded.
  wav->assign(44, 0);
  PacketPtr pkt(Av().av_packet_alloc());
  FramePtr frame(Av().av_frame_alloc());
  std::vector<unsigned char> buf;
  // Empties the decoder after each packet, as one packet may give no frame or several. The
  // converter's estimate is an upper bound, so only the `got` samples really written are appended,
  // at two bytes per channel.
  auto drain = [&]() {
    while (Av().avcodec_receive_frame(codec.get(), frame.get()) >= 0) {
      int maxOut = Av().swr_get_out_samples(swr, frame->nb_samples);
      buf.resize(static_cast<size_t>(std::max(maxOut, 0)) * static_cast<size_t>(channels) * 2);
      uint8_t* outPlanes[1] = {buf.data()};
      int got = Av().swr_convert(swr, outPlanes, maxOut, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
      if (got > 0) wav->insert(wav->end(), buf.begin(), buf.begin() + got * channels * 2);
      Av().av_frame_unref(frame.get());
    }
  };
  while (Av().av_read_frame(f.get(), pkt.get()) >= 0) {
    if (pkt->stream_index == index && Av().avcodec_send_packet(codec.get(), pkt.get()) >= 0) drain();
    Av().av_packet_unref(pkt.get());
  }
  // A null packet tells the decoder that no more input comes, which releases the frames it still
  // holds; without it the end of the track would be lost.
  Av().avcodec_send_packet(codec.get(), nullptr);
  drain();
  Av().swr_free(&swr);
  // One second of 48000 Hz stereo gives 192,000 data bytes, a RIFF size of 192,036 (the header's
  // remaining 36 bytes included), a byte rate of 192,000 and 4 bytes per sample pair.
  const uint32_t dataSize = static_cast<uint32_t>(wav->size() - 44);
  std::memcpy(wav->data(), "RIFF", 4);
  PutLe(*wav, 4, 36 + dataSize, 4);
  std::memcpy(wav->data() + 8, "WAVEfmt ", 8);
  PutLe(*wav, 16, 16, 4);
  PutLe(*wav, 20, 1, 2);
  PutLe(*wav, 22, static_cast<uint32_t>(channels), 2);
  PutLe(*wav, 24, static_cast<uint32_t>(codec->sample_rate), 4);
  PutLe(*wav, 28, static_cast<uint32_t>(codec->sample_rate * channels * 2), 4);
  PutLe(*wav, 32, static_cast<uint32_t>(channels * 2), 2);
  PutLe(*wav, 34, 16, 2);
  std::memcpy(wav->data() + 36, "data", 4);
  PutLe(*wav, 40, dataSize, 4);
  *rate = codec->sample_rate;
  *channelsOut = channels;
  return "";
}

}  // namespace

// The worker's own decoding state; only the worker touches it.
struct VideoDecoder::Impl {
  FormatPtr format;
  CodecPtr codec;
  PacketPtr packet{Av().av_packet_alloc()};
  FramePtr frame{Av().av_frame_alloc()};
  SwsContext* sws = nullptr;
  int stream = -1;
  AVRational timeBase{1, 1};
  int64_t start = 0;
  bool flushed = false;
  bool pending = false;  // `packet` holds a packet the decoder has not taken yet

  // The scaler is a plain pointer and is freed here; null is accepted, so leaving Run() before it
  // was created is fine. The other members free themselves.
  ~Impl() { Av().sws_freeContext(sws); }

  // Seconds from the stream's first timestamp, so clips that do not start at 0 still count from 0.
  // With a time base of 1/90000 and a start of 3600, timestamp 93600 is 1.0 s. A frame without a
  // timestamp counts as 0.
  double TimeOf(const AVFrame* f) const {
    int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    if (ts == AV_NOPTS_VALUE) return 0;
    return static_cast<double>(ts - start) * av_q2d(timeBase);
  }

  // The next decoded frame into `frame`: 1, 0 at the end, negative on an error (the code).
  int Next() {
    // Output is asked for first, and a packet is fed only when the decoder answers that it needs
    // more. Packets of other streams are dropped. At the end of the file the null packet is sent
    // once, and the loop goes on until the delayed frames are out.
    for (;;) {
      int rc = Av().avcodec_receive_frame(codec.get(), frame.get());
      if (rc >= 0) return 1;
      if (rc == AVERROR_EOF) return 0;
      if (rc != AVERROR(EAGAIN)) return rc;
      if (flushed) return 0;
      if (!pending) {
        rc = Av().av_read_frame(format.get(), packet.get());
        if (rc == AVERROR_EOF) {
          flushed = true;
          Av().avcodec_send_packet(codec.get(), nullptr);
          continue;
        }
        if (rc < 0) return rc;
        if (packet->stream_index != stream) {
          Av().av_packet_unref(packet.get());
          continue;
        }
      }
      rc = Av().avcodec_send_packet(codec.get(), packet.get());
      pending = rc == AVERROR(EAGAIN);  // the decoder wants its output read first: send this packet again
      if (!pending) Av().av_packet_unref(packet.get());
      // A damaged packet is skipped and decoding goes on with the next one; other errors end it.
      if (rc < 0 && !pending && rc != AVERROR_INVALIDDATA) return rc;
    }
  }

  void SeekTo(double seconds) {
    // Turns seconds into stream ticks, rounded down: 2.5 s at a time base of 1/1000 with a start
    // of 40 is tick 2540. The backward flag then picks a key frame at or before it, so frames
    // before the target come out first and Run() drops them.
    int64_t ts = start + static_cast<int64_t>(std::floor(seconds / av_q2d(timeBase)));
    Av().av_seek_frame(format.get(), stream, ts, AVSEEK_FLAG_BACKWARD);
    // Discards frames from the old position and also lets a decoder that was drained to its end
    // accept packets again. The flags below must be reset with it, or Next() would report the end
    // at once.
    Av().avcodec_flush_buffers(codec.get());
    if (pending) Av().av_packet_unref(packet.get());
    pending = false;
    flushed = false;
  }
};

VideoDecoder::VideoDecoder(std::string file, std::string display, Options options)
    : _file(std::move(file)), _display(std::move(display)), _options(options) {
  // At least one slot is needed: the ring divides by its slot count, and the worker waits for the
  // queue to be shorter than this number.
  _options.queueFrames = std::max(_options.queueFrames, 1);
  _spare.reserve(static_cast<size_t>(_options.queueFrames) + 4);
  _ready.slots.resize(static_cast<size_t>(_options.queueFrames));
  // Started last, because the worker uses the options, the ring and the pool from its first
  // moments.
  _worker = std::thread([this] { Run(); });
}

VideoDecoder::~VideoDecoder() {
  {
    // Setting the flag under the lock keeps the worker from missing it between testing its wait
    // condition and falling asleep. The join then lasts until the worker's current step is done.
    std::lock_guard lock(_mutex);
    _stop = true;
  }
  _changed.notify_all();
  if (_worker.joinable()) _worker.join();
}

// Keeps the first reason and marks the clip as opened, so that WaitOpened() returns early on a
// failure too. Run() returns after calling it, which ends the worker.
void VideoDecoder::Fail(const std::string& why) {
  std::lock_guard lock(_mutex);
  if (_error.empty()) _error = why;
  _opened = true;
  _changed.notify_all();
}

bool VideoDecoder::WaitOpened(std::chrono::milliseconds wait) {
  std::unique_lock lock(_mutex);
  return _changed.wait_for(lock, wait, [this] { return _opened; });
}

bool VideoDecoder::Opened() const {
  std::lock_guard lock(_mutex);
  return _opened;
}

std::string VideoDecoder::Error() const {
  std::lock_guard lock(_mutex);
  return _error;
}

bool VideoDecoder::Starved() const {
  std::lock_guard lock(_mutex);
  return _starved;
}

bool VideoDecoder::Finished() const {
  std::lock_guard lock(_mutex);
  // The worker can reach the end with frames still queued, so both conditions count. A decoding
  // failure leaves _eof unset; callers learn of it through Error().
  return _eof && _ready.empty();
}

int64_t VideoDecoder::FramesDecoded() const {
  std::lock_guard lock(_mutex);
  return _decoded;
}

int64_t VideoDecoder::BuffersAllocated() const {
  std::lock_guard lock(_mutex);
  return _allocated;
}

void VideoDecoder::Seek(double seconds) {
  {
    std::lock_guard lock(_mutex);
    // Queued frames belong to the old position; their buffers go back to the pool. If several
    // seeks come before the worker wakes, the last one wins.
    while (!_ready.empty()) {
      _spare.push_back(std::move(_ready.front().pixels));
      _ready.pop_front();
    }
    _seekPending = true;
    _seekTo = std::max(seconds, 0.0);
    _eof = false;
    ++_generation;
  }
  _changed.notify_all();
}

bool VideoDecoder::FrameAt(double seconds, std::vector<unsigned char>& pixels, double* frameTime,
                           std::chrono::milliseconds wait) {
  std::unique_lock lock(_mutex);
  // One deadline for the whole call, since the condition variable also wakes for events that bring
  // no frame.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  bool got = false;
  Frame due;
  for (;;) {
    // Takes each due frame and recycles the one it replaces. With 0.00, 0.04 and 0.08 queued and
    // 0.05 asked for, 0.04 is returned and 0.08 stays. The small tolerance absorbs rounding in the
    // times.
    while (!_ready.empty() && _ready.front().time <= seconds + 1e-6) {
      if (got) _spare.push_back(std::move(due.pixels));
      due = std::move(_ready.front());
      _ready.pop_front();
      got = true;
      _changed.notify_all();  // room for the worker
    }
    _starved = false;
    // A later frame left in the queue proves that the one taken is the newest due. Without such
    // proof the wait goes on, even with a frame in hand, until the end, an error or the deadline.
    if (!_ready.empty() || _eof || !_error.empty() || _stop) break;
    if (_changed.wait_until(lock, deadline) == std::cv_status::timeout) {
      // A frame in hand or a seek not yet picked up does not count as a stall.
      _starved = !got && _ready.empty() && !_eof && _error.empty() && !_seekPending;
      break;
    }
  }
  if (!got) return false;
  // The caller's old buffer re-enters the pool here; an empty vector, as on a first call, has
  // nothing to reuse.
  if (pixels.capacity() > 0) _spare.push_back(std::move(pixels));
  pixels = std::move(due.pixels);
  if (frameTime) *frameTime = due.time;
  return true;
}

void VideoDecoder::Run() {
  // The libraries load on the first clip opened (on this worker, so the main thread does not wait for them).
  if (std::string why = LoadVideoLibraries(); !why.empty()) return Fail(why);
  // Must come after the libraries have loaded, as its members allocate through them when
  // constructed.
  Impl impl;
  if (std::string why = OpenFormat(_file, &impl.format); !why.empty()) return Fail(why);
  impl.stream = Av().av_find_best_stream(impl.format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (impl.stream < 0) return Fail("is not a video (it has no picture stream)");
  if (std::string why = CheckIndex(impl.format.get(), impl.stream); !why.empty()) return Fail(why);
  AVStream* st = impl.format->streams[impl.stream];
  if (std::string why = OpenCodec(st, _options.threads, &impl.codec); !why.empty()) return Fail(why);
  impl.timeBase = st->time_base;
  impl.start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;

  VideoInfo info;
  info.width = impl.codec->width;
  info.height = impl.codec->height;
  AVRational rate = Av().av_guess_frame_rate(impl.format.get(), st, nullptr);
  info.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
  // The stream's own duration is preferred; the container's, counted in microseconds, is the
  // fallback. If neither is known the length stays 0 and the truncation check at the end is
  // skipped.
  if (st->duration > 0 && st->duration != AV_NOPTS_VALUE) info.length = static_cast<double>(st->duration) * av_q2d(st->time_base);
  else if (impl.format->duration > 0) info.length = static_cast<double>(impl.format->duration) / AV_TIME_BASE;
  if (info.width <= 0 || info.height <= 0) return Fail("is not a video (its pictures have no size)");

  std::shared_ptr<std::vector<unsigned char>> wav;
  // DecodeSound() opens the file a second time, so the picture stream's reading position is not
  // disturbed. Sound that exists but fails to decode fails the whole clip.
  if (_options.decodeSound && Av().av_find_best_stream(impl.format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0) {
    int audioIndex = Av().av_find_best_stream(impl.format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (std::string why = CheckIndex(impl.format.get(), audioIndex); !why.empty()) return Fail(why);
    wav = std::make_shared<std::vector<unsigned char>>();
    int soundRate = 0, soundChannels = 0;
    if (std::string why = DecodeSound(_file, wav.get(), &soundRate, &soundChannels); !why.empty()) return Fail(why);
    info.hasSound = true;
    info.soundFrequency = soundRate;
    info.soundChannels = soundChannels;
  }

  const int outW = _options.outputWidth > 0 ? _options.outputWidth : info.width;
  const int outH = _options.outputHeight > 0 ? _options.outputHeight : info.height;
  impl.sws = Av().sws_getContext(info.width, info.height, impl.codec->pix_fmt, outW, outH, AV_PIX_FMT_RGBA, SWS_BILINEAR,
                            nullptr, nullptr, nullptr);
  if (!impl.sws) return Fail("cannot be converted to pictures (pixel format " +
                             std::string(Av().av_get_pix_fmt_name(impl.codec->pix_fmt) ? Av().av_get_pix_fmt_name(impl.codec->pix_fmt) : "?") + ")");
  // The converter's vector code may write a little past the end of the last row: the buffers carry a margin.
  const size_t frameBytes = static_cast<size_t>(outW) * static_cast<size_t>(outH) * 4 + FRAME_MARGIN;
  {
    // These results are published together with _opened and not written again, which is why their
    // accessors take no lock; they are to be read only after the clip is seen as opened.
    std::lock_guard lock(_mutex);
    _info = info;
    _outW = outW;
    _outH = outH;
    _wav = wav;
    _opened = true;
  }
  _changed.notify_all();

  const double frameSpan = info.frameRate > 0 ? 1.0 / info.frameRate : 0.0;
  double skipBefore = -1;
  double lastTime = -1;
  for (;;) {
    uint64_t generation = 0;
    std::vector<unsigned char> buffer;
    {
      std::unique_lock lock(_mutex);
      // Sleeps while the queue is full or the end was reached; a seek or a stop wakes it in either
      // state.
      _changed.wait(lock, [&] {
        return _stop || _seekPending || (!_eof && static_cast<int>(_ready.size()) < _options.queueFrames);
      });
      if (_stop) return;
      if (_seekPending) {
        _seekPending = false;
        impl.SeekTo(_seekTo);
        // Half a frame of slack keeps the target frame despite rounding: for a seek to 2.0 s at 25
        // frames per second the limit is 1.98, so 1.96 is dropped and 2.00 kept.
        skipBefore = _seekTo - frameSpan / 2;
        lastTime = -1;
      }
      // Read under the same lock that picked up the seek, so the number matches the position now
      // being decoded.
      generation = _generation;
      if (!_spare.empty()) {
        buffer = std::move(_spare.back());
        _spare.pop_back();
      }
    }
    // An empty pool leaves the buffer empty, so it is allocated here; recycled buffers already
    // have the right size.
    if (buffer.size() != frameBytes) {
      buffer.assign(frameBytes, 0);
      std::lock_guard lock(_mutex);
      ++_allocated;
    }
    int rc = impl.Next();
    if (rc < 0) return Fail("cannot be decoded further (" + AvError(rc) + ")");
    if (rc == 0) {
      std::lock_guard lock(_mutex);
      _spare.push_back(std::move(buffer));
      // A seek made during decoding has cleared _eof, and this end belongs to the old position, so
      // it must not be set again.
      if (generation != _generation) continue;
      // For the check below, take 25 frames per second and a length of 10 s: a last frame at 9.96
      // gives 10.14 and passes, one at 9.5 gives 9.68 and is truncated. No frame since the last
      // seek means no check.
      _eof = true;
      // Frames that stop well before the length the file gives mean the data was cut short.
      if (lastTime >= 0 && info.length > 0 && lastTime + 2 * frameSpan + 0.1 < info.length && _error.empty())
        _error = "is truncated (its pictures end at " + std::to_string(lastTime) + " s of " + std::to_string(info.length) + " s)";
      _changed.notify_all();
      continue;
    }
    const double t = impl.TimeOf(impl.frame.get());
    // Dropped before conversion, so the run-up from the key frame costs decoding only.
    if (t < skipBefore) {
      Av().av_frame_unref(impl.frame.get());
      std::lock_guard lock(_mutex);
      _spare.push_back(std::move(buffer));
      continue;
    }
    uint8_t* dst[4] = {buffer.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {outW * 4, 0, 0, 0};
    Av().sws_scale(impl.sws, impl.frame->data, impl.frame->linesize, 0, info.height, dst, dstStride);
    Av().av_frame_unref(impl.frame.get());
    lastTime = std::max(lastTime, t);
    {
      std::lock_guard lock(_mutex);
      // A seek during the conversion makes this picture stale; queued, it would be shown at the
      // new position.
      if (generation != _generation) {
        _spare.push_back(std::move(buffer));
        continue;
      }
      // There is still room: only this thread adds to the ring, and the others only remove since
      // the wait above.
      _ready.push_back(Frame{t, std::move(buffer)});
      ++_decoded;
    }
    _changed.notify_all();
  }
}

}  // namespace zr
