/*
 * Opens the FFmpeg shared libraries at run time and fills a table of function pointers from them,
 * so callers go through that table instead of linking to the functions. LoadVideoLibraries does
 * this once for the process and keeps the outcome; Av then hands out the same table, whose
 * pointers are null until the load has run. The loading itself takes its file list and table as
 * arguments and reports trouble as text, with an empty string for success.
 */
#include "platform/video/VideoLibraries.h"

#include <dlfcn.h>

#include <mutex>

namespace zr {

namespace {

// Two macros are needed: with # applied directly, the file name would end in the text
// LIBAVUTIL_VERSION_MAJOR instead of its number.
#define ZR_STR2(x) #x
#define ZR_STR(x) ZR_STR2(x)

VideoApi g_api;

}  // namespace

const std::vector<std::string>& VideoLibraryFiles() {
  static const std::vector<std::string> files = {
      "libavutil.so." ZR_STR(LIBAVUTIL_VERSION_MAJOR),     "libswresample.so." ZR_STR(LIBSWRESAMPLE_VERSION_MAJOR),
      "libswscale.so." ZR_STR(LIBSWSCALE_VERSION_MAJOR),   "libavcodec.so." ZR_STR(LIBAVCODEC_VERSION_MAJOR),
      "libavformat.so." ZR_STR(LIBAVFORMAT_VERSION_MAJOR),
  };
  return files;
}

std::string TryLoadVideoLibraries(const std::vector<std::string>& files, VideoApi* api) {
  std::vector<void*> handles;
  for (const std::string& file : files) {
    // RTLD_NOW makes an unresolved symbol fail here, with a message, instead of at a later call.
    void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      const char* why = dlerror();
      return "cannot be played: the video library " + file + " could not be loaded (" + (why ? why : "unknown reason") + ")";
    }
    handles.push_back(h);
  }
  auto find = [&](const char* name) -> void* {
    for (void* h : handles)
      if (void* f = dlsym(h, name)) return f;
    return nullptr;
  };
  std::string missing;
// The lookup goes on after a miss, but the message names just the first missing function.
#define ZR_VIDEO_LOOKUP(name)                                                  \
  api->name = reinterpret_cast<decltype(&::name)>(find(#name));                \
  if (!api->name && missing.empty()) missing = #name;
  ZR_VIDEO_FUNCTIONS(ZR_VIDEO_LOOKUP)
#undef ZR_VIDEO_LOOKUP
  if (!missing.empty()) {
    std::string list;
    for (const std::string& file : files) list += (list.empty() ? "" : ", ") + file;
    return "cannot be played: the video libraries (" + list + ") have no function " + missing;
  }
  return "";
}

std::string LoadVideoLibraries() {
  static std::once_flag once;
  static std::string outcome;
  std::call_once(once, [] {
    outcome = TryLoadVideoLibraries(VideoLibraryFiles(), &g_api);
    // Failures are reported by the player with the file and object; the libraries' own messages are noise.
    if (outcome.empty()) g_api.av_log_set_level(AV_LOG_FATAL);
  });
  return outcome;
}

const VideoApi& Av() { return g_api; }

}  // namespace zr
