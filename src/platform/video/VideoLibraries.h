#pragma once
// The video libraries are loaded the first time a clip is opened, not when the program starts: they and what
// they depend on are some fifty shared libraries, and binding them costs every run of the program a good part
// of its start-up, also the many runs (lint, prefs, types, headless plays) that never show a clip.
//
// VideoApi holds the functions the decoder calls, looked up in the libraries of the major versions the
// program was built against (their structures are used directly, so another major version will not do).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <string>
#include <vector>

namespace zr {

#define ZR_VIDEO_FUNCTIONS(X)                                                                                     \
  X(av_channel_layout_default) X(av_frame_alloc) X(av_frame_free) X(av_frame_unref) X(av_get_pix_fmt_name)       \
  X(av_log_set_level) X(av_strerror) X(av_packet_alloc) X(av_packet_free) X(av_packet_unref)                      \
  X(avcodec_alloc_context3) X(avcodec_find_decoder) X(avcodec_flush_buffers) X(avcodec_free_context)              \
  X(avcodec_get_name) X(avcodec_open2) X(avcodec_parameters_to_context) X(avcodec_receive_frame)                  \
  X(avcodec_send_packet) X(av_find_best_stream) X(av_guess_frame_rate) X(av_read_frame) X(av_seek_frame)         \
  X(avformat_close_input) X(avformat_find_stream_info) X(avformat_index_get_entries_count)                        \
  X(avformat_index_get_entry) X(avformat_open_input) X(avio_size) X(swr_alloc_set_opts2) X(swr_convert)          \
  X(swr_free) X(swr_get_out_samples) X(swr_init) X(sws_getContext) X(sws_freeContext) X(sws_scale)

struct VideoApi {
#define ZR_VIDEO_MEMBER(name) decltype(&::name) name = nullptr;
  ZR_VIDEO_FUNCTIONS(ZR_VIDEO_MEMBER)
#undef ZR_VIDEO_MEMBER
};

// The library files, in load order (libavutil first): "libavutil.so.57", ...
const std::vector<std::string>& VideoLibraryFiles();

// Loads the libraries once (later calls give the first outcome): "" when every function was found, else a
// message naming the library or function that is missing and why.
std::string LoadVideoLibraries();
// The functions; only valid after LoadVideoLibraries() returned "".
const VideoApi& Av();

// Loads the given files and looks the functions up in them, the way LoadVideoLibraries does, without keeping
// the outcome (for tests of the failure message). Libraries that loaded are kept loaded.
std::string TryLoadVideoLibraries(const std::vector<std::string>& files, VideoApi* api);

}  // namespace zr
