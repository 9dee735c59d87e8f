/*
 * Writes a short video file with FFmpeg, taking each picture from the given pixel function.
 * WriteTestClip sets up the container, an MPEG-4 stream and, on request, a PCM tone, then writes
 * header, pictures, sound and trailer in that order. Encoder owns the FFmpeg contexts and releases
 * them on whichever path the function leaves; its Write sends a frame to a codec and moves the
 * resulting packets into the container. Failures come back as text, and an empty string means
 * success.
 */
#include "support/TestClip.h"

#include <cmath>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace zr::test {

std::array<uint8_t, 3> FrameColour(int frame) {
  static constexpr std::array<uint8_t, 3> colours[8] = {{230, 30, 30}, {30, 200, 30},  {30, 30, 230}, {230, 230, 30},
                                                         {30, 220, 220}, {220, 30, 220}, {240, 240, 240}, {20, 20, 20}};
  // The second modulo brings negative frames into range: -1 % 8 is -1, plus 8 is 7, the last
  // colour. Frame 8 starts again at 0.
  return colours[((frame % 8) + 8) % 8];
}

namespace {

struct Encoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVPacket* packet = av_packet_alloc();
  // Also runs after an early return, when some pointers are still null. The output file is closed
  // before the context that holds its handle is freed, and the streams go with that context.
  ~Encoder() {
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format) {
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
    av_packet_free(&packet);
  }
  // Sends one frame and writes out the packets that are ready; there may be none yet. A null frame
  // tells the codec that no more will come and drains what it still holds.
  int Write(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    int rc = avcodec_send_frame(codec, frame);
    if (rc < 0) return rc;
    while ((rc = avcodec_receive_packet(codec, packet)) >= 0) {
      // Set before the rescaling, so that it is converted along with the timestamps.
      if (packet->duration == 0 && codec->codec_type == AVMEDIA_TYPE_VIDEO) packet->duration = 1;  // one frame
      // The muxer may pick its own time base when the header is written. Frame 3 at 25 fps becomes
      // 1536 in a stream counting in 1/12800 s.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // Takes over the packet's data and leaves the packet blank, so the same one serves for the
      // next turn.
      rc = av_interleaved_write_frame(format, packet);
      if (rc < 0) return rc;
    }
    // These two codes are the normal ends of the loop: the codec wants another frame, or it is
    // fully drained.
    return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF ? 0 : rc;
  }
};

std::string Why(const char* what, int rc) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(rc, buf, sizeof buf);
  return std::string(what) + ": " + buf;
}

}  // namespace

std::string WriteTestClip(const std::string& path, const TestClipOptions& o, const TestClipPixel& pixel) {
  Encoder e;
  // With no format named, FFmpeg chooses the container by the path's extension.
  int rc = avformat_alloc_output_context2(&e.format, nullptr, nullptr, path.c_str());
  if (rc < 0 || !e.format) return Why("container", rc);
  const AVCodec* vc = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!vc) return "no MPEG-4 encoder";
  e.videoStream = avformat_new_stream(e.format, nullptr);
  e.video = avcodec_alloc_context3(vc);
  e.video->width = o.width;
  e.video->height = o.height;
  // One tick is one frame, which is why the picture's index can serve as its timestamp below.
  e.video->time_base = AVRational{1, o.fps};
  e.video->framerate = AVRational{o.fps, 1};
  e.video->pix_fmt = AV_PIX_FMT_YUV420P;
  e.video->gop_size = o.keyFrameEvery;
  // Without B-frames, packets leave the encoder in the order in which the pictures are shown.
  e.video->max_b_frames = 0;
  // Asks for a fixed quantiser instead of a bit rate; the flag and global_quality work together.
  e.video->flags |= AV_CODEC_FLAG_QSCALE;
  e.video->global_quality = FF_QP2LAMBDA * 2;
  // Has to be set before the codec is opened, which is when it produces the headers such
  // containers store once for the whole stream.
  if (e.format->oformat->flags & AVFMT_GLOBALHEADER) e.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if ((rc = avcodec_open2(e.video, vc, nullptr)) < 0) return Why("video encoder", rc);
  // Copied after opening, since opening fills in the codec's extra data that the container needs.
  avcodec_parameters_from_context(e.videoStream->codecpar, e.video);
  e.videoStream->time_base = e.video->time_base;
  if (o.sound) {
    const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    e.audioStream = avformat_new_stream(e.format, nullptr);
    e.audio = avcodec_alloc_context3(ac);
    e.audio->sample_rate = 22050;
    e.audio->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&e.audio->ch_layout, 1);
    e.audio->time_base = AVRational{1, 22050};
    if ((rc = avcodec_open2(e.audio, ac, nullptr)) < 0) return Why("sound encoder", rc);
    avcodec_parameters_from_context(e.audioStream->codecpar, e.audio);
    e.audioStream->time_base = e.audio->time_base;
  }
  if ((rc = avio_open(&e.format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) return Why("open", rc);
  AVDictionary* opts = nullptr;
  if (o.fastStart) av_dict_set(&opts, "movflags", "faststart", 0);
  rc = avformat_write_header(e.format, &opts);
  // The muxer removes the options it knows; whatever is left in the dictionary is freed here,
  // before the error check can return.
  av_dict_free(&opts);
  if (rc < 0) return Why("header", rc);

  AVFrame* frame = av_frame_alloc();
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = o.width;
  frame->height = o.height;
  // FFmpeg chooses the row alignment here, so rows may be longer than the width; the conversion
  // therefore goes by linesize.
  av_frame_get_buffer(frame, 0);
  // Source and target sizes are equal, so only the pixel format changes.
  SwsContext* sws = sws_getContext(o.width, o.height, AV_PIX_FMT_RGB24, o.width, o.height, AV_PIX_FMT_YUV420P,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
  std::vector<uint8_t> rgb(static_cast<size_t>(o.width) * static_cast<size_t>(o.height) * 3);
  std::string error;
  for (int i = 0; i < o.frames && error.empty(); ++i) {
    for (int y = 0; y < o.height; ++y)
      for (int x = 0; x < o.width; ++x) {
        auto c = pixel(i, x, y);
        // Rows are packed without gaps, matching srcStride. At width 64, the pixel x 2, y 1 starts
        // at byte (64 + 2) * 3 = 198.
        uint8_t* p = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(o.width) + static_cast<size_t>(x)) * 3];
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
      }
    // The encoder may still hold the previous picture's buffer; this gives the frame a fresh one
    // in that case instead of overwriting it.
    av_frame_make_writable(frame);
    const uint8_t* src[1] = {rgb.data()};
    int srcStride[1] = {o.width * 3};
    sws_scale(sws, src, srcStride, 0, o.height, frame->data, frame->linesize);
    frame->pts = i;
    if ((rc = e.Write(e.video, e.videoStream, frame)) < 0) error = Why("encode", rc);
  }
  sws_freeContext(sws);
  av_frame_free(&frame);
  // Drains the video encoder; this has to come before the trailer closes the file.
  if (error.empty() && (rc = e.Write(e.video, e.videoStream, nullptr)) < 0) error = Why("flush", rc);
  if (error.empty() && o.sound) {
    const int rate = 22050;
    // As many samples as the pictures last, rounded down: 50 frames at 25 fps give 44100.
    const int total = rate * o.frames / o.fps;
    AVFrame* a = av_frame_alloc();
    const int chunk = 1024;
    for (int done = 0; done < total && error.empty(); done += chunk) {
      // The last chunk may be shorter: 44100 samples make 43 chunks of 1024 and one of 68.
      int n = std::min(chunk, total - done);
      a->nb_samples = n;
      a->format = AV_SAMPLE_FMT_S16;
      av_channel_layout_default(&a->ch_layout, 1);
      a->sample_rate = rate;
      av_frame_get_buffer(a, 0);
      auto* s = reinterpret_cast<int16_t*>(a->data[0]);
      // The phase runs on done + k, not k alone, so the wave continues smoothly from one chunk to
      // the next.
      for (int k = 0; k < n; ++k) s[k] = static_cast<int16_t>(8000 * std::sin(2 * 3.14159265 * 440 * (done + k) / rate));
      // Counted in samples, as the sound's time base is one sample long.
      a->pts = done;
      if ((rc = e.Write(e.audio, e.audioStream, a)) < 0) error = Why("encode sound", rc);
      // Drops the buffer and resets the frame's fields, which is why format, layout and rate are
      // set again on each turn.
      av_frame_unref(a);
    }
    av_frame_free(&a);
    if (error.empty()) e.Write(e.audio, e.audioStream, nullptr);
  }
  if (error.empty() && (rc = av_write_trailer(e.format)) < 0) error = Why("trailer", rc);
  return error;
}

}  // namespace zr::test
