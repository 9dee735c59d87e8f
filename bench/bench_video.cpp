// Decoding and showing a 1080 x 1920 clip at 30 frames a second, against decoding the same frames with the
// libraries alone.
//
// The clip (3 s, 90 frames of the ffmpeg tool's moving test pattern, H.264) is made once by the ffmpeg tool.
// One measurement plays it from start to end in the engine: a video player in the frame loop, stepped at 1/30 s so
// every frame is due once, decoding on its worker, its frames swapped into a render target that a raw image of a
// canvas shows, and every frame collected and drawn by the software renderer into a 1080 x 1920 picture (the
// opaque full-screen frame is copied into the picture as it is; `uploads` counts frames that went through a
// texture instead). The baseline decodes the same file on one thread of its own with libavformat,
// libavcodec and libswscale into RGBA pictures of the same size, the least a program that shows the frames does.
// Both use the decoder's default threading. They are interleaved in each iteration; the target is a ratio of at
// most 1.3.
#include "BenchSupport.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "game_registry.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/render/DrawList.h"
#include "platform/render/Offscreen.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Assets.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Input.h"
#include "platform/video/VideoPlayer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int W = 1080, H = 1920, FPS = 30, SECONDS = 3;

const zr::bench::BenchDir& Folder() {
  static zr::bench::BenchDir dir("zr-bench-video");
  return dir;
}

// Makes the clip with the ffmpeg tool; "" when it cannot.
std::string MakeClip() {
  static std::string made = [] {
    if (!Folder().Ok()) return std::string();
    std::string file = Folder().File("clip.mp4");
    std::string cmd = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=" + std::to_string(W) + "x" +
                      std::to_string(H) + ":rate=" + std::to_string(FPS) + " -t " + std::to_string(SECONDS) +
                      " -c:v libx264 -preset veryfast -pix_fmt yuv420p -movflags +faststart '" + file + "'";
    if (std::system(cmd.c_str()) != 0 || !std::filesystem::exists(file)) return std::string();
    return file;
  }();
  return made;
}

// The baseline: every frame decoded and converted to RGBA; returns the number of frames.
int DecodeAlone(const std::string& file, std::vector<unsigned char>& rgba) {
  AVFormatContext* f = nullptr;
  if (avformat_open_input(&f, file.c_str(), nullptr, nullptr) < 0) return -1;
  avformat_find_stream_info(f, nullptr);
  int index = av_find_best_stream(f, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* codec = avcodec_find_decoder(f->streams[index]->codecpar->codec_id);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(c, f->streams[index]->codecpar);
  c->thread_count = 0;
  avcodec_open2(c, codec, nullptr);
  SwsContext* sws = sws_getContext(c->width, c->height, c->pix_fmt, c->width, c->height, AV_PIX_FMT_RGBA, SWS_BILINEAR,
                                   nullptr, nullptr, nullptr);
  rgba.resize(static_cast<size_t>(c->width) * static_cast<size_t>(c->height) * 4 + 256);  // the converter's margin
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int frames = 0;
  auto drain = [&] {
    while (avcodec_receive_frame(c, frame) >= 0) {
      uint8_t* dst[4] = {rgba.data(), nullptr, nullptr, nullptr};
      int stride[4] = {c->width * 4, 0, 0, 0};
      sws_scale(sws, frame->data, frame->linesize, 0, c->height, dst, stride);
      benchmark::DoNotOptimize(rgba.data());
      ++frames;
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(f, pkt) >= 0) {
    if (pkt->stream_index == index) {
      avcodec_send_packet(c, pkt);
      drain();
    }
    av_packet_unref(pkt);
  }
  avcodec_send_packet(c, nullptr);
  drain();
  av_frame_free(&frame);
  av_packet_free(&pkt);
  sws_freeContext(sws);
  avcodec_free_context(&c);
  avformat_close_input(&f);
  return frames;
}

void BM_VideoPlayAndShowVsDecodeAlone(benchmark::State& state) {
  const std::string file = MakeClip();
  if (file.empty()) {
    state.SkipWithError("the ffmpeg tool could not make the clip (scripts/install-deps installs it)");
    return;
  }
  zr::RegisterAllTypes();
  zr::MemoryPreferenceStore prefs;
  zr::Engine engine;
  engine.SetPrefs(&prefs);
  auto& screen = engine.Service<zr::ScreenInfo>();
  screen.width = W;
  screen.height = H;
  engine.SetService(std::make_shared<zr::AssetStore>(Folder().Root()));
  engine.Scenes().CreateEmptySceneNow("Video");
  zr::SceneObject* canvasObject = engine.CreateObject("Canvas", nullptr, true);
  canvasObject->AddComponent<zr::Canvas>();
  zr::SceneObject* screenObject = engine.CreateObject("Screen", canvasObject, true);
  zr::Transform& t = screenObject->GetTransform();
  t.SetAnchorMin({0, 0});
  t.SetAnchorMax({1, 1});
  t.SetSizeDelta({0, 0});
  auto target = std::make_shared<zr::RenderTexture>();
  target->path = "screen.json";
  screenObject->AddComponent<zr::RawImage>()->SetTexture(std::shared_ptr<zr::TextureAsset>(target));
  auto* player = screenObject->AddComponent<zr::VideoPlayer>();
  player->SetTargetTexture(zr::Asset<zr::RenderTexture>(target));
  player->SetFrameWait(std::chrono::milliseconds(1000));
  auto clip = engine.FindService<zr::AssetStore>()->Load<zr::VideoClip>("clip.mp4");
  if (!clip) {
    state.SkipWithError(clip.ErrorMessage().c_str());
    return;
  }
  auto output = zr::OffscreenTarget::Create(W, H);
  if (!output) {
    state.SkipWithError(output.ErrorMessage().c_str());
    return;
  }
  zr::OffscreenTarget& out = *output.Value();

  std::vector<unsigned char> rgba;
  Clock::duration engineTime{}, aloneTime{}, drawTime{};
  int aloneFrames = 0;
  int64_t shown = 0, uploads = 0;
  for (auto _ : state) {
    const int64_t uploadsBefore = out.Renderer().Stats().targetUploads;
    const auto t0 = Clock::now();
    player->SetClip(clip.Value());
    player->Play();
    double lastShown = -1;
    int distinct = 0;
    for (int step = 0; step < FPS * SECONDS + 10; ++step) {
      engine.Step(1.0 / FPS);
      if (player->FrameTime() != lastShown) {
        lastShown = player->FrameTime();
        ++distinct;
      }
      const auto r0 = Clock::now();
      zr::DrawList list = zr::CollectDrawList(engine);
      out.Render(list);
      drawTime += Clock::now() - r0;
      if (!player->IsPlaying() && player->IsPrepared()) break;
    }
    const auto t1 = Clock::now();
    engineTime += t1 - t0;
    shown += distinct;
    uploads += out.Renderer().Stats().targetUploads - uploadsBefore;
    const auto t2 = Clock::now();
    aloneFrames = DecodeAlone(file, rgba);
    aloneTime += Clock::now() - t2;
  }
  const double n = static_cast<double>(state.iterations());
  const double engineMs = std::chrono::duration<double, std::milli>(engineTime).count() / n;
  const double aloneMs = std::chrono::duration<double, std::milli>(aloneTime).count() / n;
  const double ratio = aloneMs > 0 ? engineMs / aloneMs : 0;
  state.counters["engine_ms"] = engineMs;
  state.counters["alone_ms"] = aloneMs;
  state.counters["ratio"] = ratio;
  state.counters["draw_ms"] = std::chrono::duration<double, std::milli>(drawTime).count() / n;
  state.counters["frames_shown"] = static_cast<double>(shown) / n;
  state.counters["uploads"] = static_cast<double>(uploads) / n;
  if (!player->Failure().empty()) state.SkipWithError(player->Failure().c_str());
  if (aloneFrames != FPS * SECONDS) state.SkipWithError("the baseline did not decode every frame");
  std::printf("%dx%d clip, %d frames at %d fps: played and shown in the engine %.1f ms (%.1f frames shown, %.1f "
              "uploads), decoded alone %.1f ms, ratio %.2f (target at most 1.3) over %lld iterations\n",
              W, H, FPS * SECONDS, FPS, engineMs, static_cast<double>(shown) / n, static_cast<double>(uploads) / n,
              aloneMs, ratio, static_cast<long long>(state.iterations()));
}
BENCHMARK(BM_VideoPlayAndShowVsDecodeAlone)->MinTime(3.0)->Unit(benchmark::kMillisecond);

}  // namespace
