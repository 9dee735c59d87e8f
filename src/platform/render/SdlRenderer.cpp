#include "platform/render/SdlRenderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cmath>
#include <cstring>

#include "platform/core/Log.h"
#include "platform/fx/ParticleBuffer.h"
#include "platform/scene/Assets.h"
#include "platform/render/FontLocator.h"
#include "platform/render/PictureFile.h"
#include "platform/render/WorldRenderer.h"

namespace zr {

namespace {

Uint8 ToByte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

std::string Where(const std::string& source) { return source.empty() ? "" : " (" + source + ")"; }

// Frames a rasterised text may stay unused before its texture is freed.
constexpr int64_t TEXT_KEEP_FRAMES = 300;

}  // namespace

Viewport Viewport::Fit(int screenW, int screenH, int outW, int outH) {
  Viewport v;
  if (screenW <= 0 || screenH <= 0 || outW <= 0 || outH <= 0) return v;
  v.scale = std::min(static_cast<float>(outW) / screenW, static_cast<float>(outH) / screenH);
  v.offsetX = (outW - screenW * v.scale) / 2;
  v.offsetY = (outH - screenH * v.scale) / 2;
  return v;
}

Vec2 Viewport::ToScreen(Vec2 output, int screenH) const {
  float s = scale > 0 ? scale : 1;
  return {(output.x - offsetX) / s, screenH - (output.y - offsetY) / s};
}

// ---------------------------------------------------------------------------------------------------------

TextureCache::~TextureCache() { Clear(); }

void TextureCache::Clear() {
  for (auto& [file, e] : _entries)
    if (e.texture) SDL_DestroyTexture(e.texture);
  _entries.clear();
  _svgSizes.clear();
  _shownSizes.clear();
}

bool TextureCache::IsSvg(const std::string& file) { return IsSvgFile(file); }

std::string TextureCache::KeyOf(const std::string& file, double svgScale) {
  // A scaled drawing is kept beside the picture at its declared size, under the file name and the scale.
  const bool scaled = svgScale != 1.0 && IsSvgFile(file);
  return scaled ? file + '\n' + std::to_string(svgScale) : file;
}

const TextureCache::Entry* TextureCache::Find(const std::string& file, double svgScale) const {
  auto it = _entries.find(KeyOf(file, svgScale));
  return it == _entries.end() ? nullptr : &it->second;
}

std::string TextureCache::KeyAt(const std::string& file, int width, int height) {
  return file + '\n' + std::to_string(width) + 'x' + std::to_string(height);
}

const TextureCache::Entry* TextureCache::FindAt(const std::string& file, int width, int height) const {
  auto it = _entries.find(KeyAt(file, width, height));
  return it == _entries.end() ? nullptr : &it->second;
}

bool TextureCache::AtShownSize(const std::string& file, float shownWidth, float shownHeight) {
  if (!_atShownSize || !IsSvgFile(file)) return false;
  if (_entries.count(KeyAt(file, ShownPixels(shownWidth), ShownPixels(shownHeight)))) return true;
  auto sizes = _shownSizes.find(file);
  if (sizes != _shownSizes.end() && sizes->second >= MAX_SHOWN_SIZES) return false;
  // Only a picture whose declared size reads (an unreadable one is reported once, under its file).
  ScaleFor(file, shownWidth, shownHeight);
  auto declared = _svgSizes.find(file);
  return declared != _svgSizes.end() && declared->second.first > 0;
}

const TextureCache::Entry& TextureCache::GetAt(const std::string& file, const std::string& source, int width,
                                               int height) {
  std::string key = KeyAt(file, width, height);
  auto it = _entries.find(key);
  if (it != _entries.end()) return it->second;
  Entry e;
  bool opaque = false;
  SDL_Surface* surface = LoadPictureSurface(file, &e.error, 1.0, &opaque, width, height);
  ++_shownSizes[file];
  return Keep(std::move(key), std::move(e), surface, opaque, file, source);
}

const TextureCache::Entry* TextureCache::FindShown(const std::string& file, float shownWidth, float shownHeight) {
  if (_atShownSize && IsSvgFile(file))
    if (const Entry* e = FindAt(file, ShownPixels(shownWidth), ShownPixels(shownHeight)); e && e->texture) return e;
  return Find(file, ScaleFor(file, shownWidth, shownHeight));
}

double TextureCache::ScaleFor(const std::string& file, float shownWidth, float shownHeight) {
  if (!IsSvgFile(file)) return 1.0;
  auto it = _svgSizes.find(file);
  if (it == _svgSizes.end()) {
    int w = 0, h = 0;
    if (!SvgPixelSize(file, &w, &h)) w = h = 0;
    it = _svgSizes.emplace(file, std::make_pair(w, h)).first;
  }
  const auto [w, h] = it->second;
  return w > 0 && h > 0 ? SvgScaleFor(w, h, shownWidth, shownHeight) : 1.0;
}

const TextureCache::Entry& TextureCache::Keep(std::string key, Entry e, SDL_Surface* surface, bool opaque,
                                              const std::string& file, const std::string& source) {
  ++_decodes;
  if (surface) {
    e.width = surface->w;
    e.height = surface->h;
    e.opaque = opaque;
    e.texture = SDL_CreateTextureFromSurface(_renderer, surface);
    SDL_FreeSurface(surface);
    if (!e.texture) e.error = SDL_GetError();
    else SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
  }
  if (!e.texture) {
    ++_failures;
    Log::Warning("render: cannot read picture " + file + Where(source) + ": " + e.error);
  }
  return _entries.emplace(std::move(key), std::move(e)).first->second;
}

const TextureCache::Entry& TextureCache::Get(const std::string& file, const std::string& source, double svgScale) {
  std::string key = KeyOf(file, svgScale);
  auto it = _entries.find(key);
  if (it != _entries.end()) return it->second;
  Entry e;
  bool opaque = false;
  const bool scaled = svgScale != 1.0 && IsSvgFile(file);
  SDL_Surface* surface = LoadPictureSurface(file, &e.error, scaled ? svgScale : 1.0, &opaque);
  return Keep(std::move(key), std::move(e), surface, opaque, file, source);
}

const TextureCache::Entry& TextureCache::KeepPixels(std::string key, Entry e, PicturePixels& p, const std::string& file,
                                                    const std::string& source) {
  if (!p.pixels) return Keep(std::move(key), std::move(e), nullptr, false, file, source);
  // The drawn pixels seen as a surface (no copy), made into a texture as a surface read from a file is.
  SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(p.pixels.get(), p.width, p.height, 32, p.width * 4,
                                                         SDL_PIXELFORMAT_RGBA32);
  ++_decodes;
  if (view) {
    e.width = view->w;
    e.height = view->h;
    e.opaque = p.opaque;
    e.texture = SDL_CreateTextureFromSurface(_renderer, view);
    SDL_FreeSurface(view);
    if (!e.texture) e.error = SDL_GetError();
    else SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
  } else {
    e.error = SDL_GetError();
  }
  p.pixels.reset();
  if (!e.texture) {
    ++_failures;
    Log::Warning("render: cannot read picture " + file + Where(source) + ": " + e.error);
  }
  return _entries.emplace(std::move(key), std::move(e)).first->second;
}

namespace {

// A picture to decode: an SVG file is drawn into pixels of its own (on a worker), any other read into a surface.
struct Job {
  std::string file, source;
  float shownWidth = 0, shownHeight = 0;
  std::string key;  // for a picture whose scale the worker finds: the file and the size it is shown at
  bool findScale = false;
  bool atShownSize = false;  // drawn at its shown size (TextureCache::AtShownSize)
  uint8_t* into = nullptr;   // the memory it is drawn into, when not its own
  double scale = 1.0;
  SDL_Surface* surface = nullptr;
  PicturePixels drawn;
  bool opaque = false;
  std::string error;
};

std::string FindScaleKey(const std::string& file, float shownWidth, float shownHeight) {
  return '?' + file + '\n' + std::to_string(shownWidth) + 'x' + std::to_string(shownHeight);
}

void Decode(Job& j, const std::function<void()>& started = {}) {
  if (IsSvgFile(j.file)) {
    DrawSvgPicture(j.file, j.findScale ? 0.0 : j.scale, j.shownWidth, j.shownHeight, &j.drawn, &j.error, started,
                   j.atShownSize, j.into);
    if (j.findScale) j.scale = j.drawn.pixels || j.drawn.declaredWidth > 0 ? j.drawn.scale : 1.0;
  } else {
    j.surface = LoadPictureSurface(j.file, &j.error, 1.0, &j.opaque);
    if (started) started();
  }
}

}  // namespace

// SVG pictures drawn on worker threads (librsvg and cairo draw separate pictures in parallel).
struct PictureJobs {
  std::vector<Job> jobs;
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  // Workers whose first picture has not made its threads yet.
  std::mutex mutex;
  std::condition_variable changed;
  size_t starting = 0;
  // The pictures the workers draw, which of them are done, and which of those were handed on (NextDone).
  std::vector<Job*> order;
  std::vector<char> finished, handed;
  size_t handedOn = 0;

  void Start(std::vector<Job*> svg) {
    const size_t threads = std::min<size_t>(svg.size(), std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    starting = threads;
    order = svg;
    finished.assign(svg.size(), 0);
    handed.assign(svg.size(), 0);
    auto started = [this] {
      std::lock_guard lock(mutex);
      --starting;
      changed.notify_all();
    };
    for (size_t t = 0; t < threads; ++t)
      workers.emplace_back([this, svg, started] {
        bool first = true;
        for (size_t i = next++; i < svg.size(); i = next++) {
          Decode(*svg[i], first ? std::function<void()>(started) : std::function<void()>());
          first = false;
          std::lock_guard lock(mutex);
          finished[i] = 1;
          changed.notify_all();
        }
        if (first) started();
      });
  }
  // The next picture done that was not handed on yet (the first of them in the order given), waiting for one
  // (with `wait`); null once every picture was handed on, or when none is done and it does not wait.
  Job* NextDone(bool wait = true) {
    std::unique_lock lock(mutex);
    for (;;) {
      if (handedOn == order.size()) return nullptr;
      for (size_t i = 0; i < order.size(); ++i)
        if (finished[i] && !handed[i]) {
          handed[i] = 1;
          ++handedOn;
          return order[i];
        }
      if (!wait) return nullptr;
      changed.wait(lock);
    }
  }
  void WaitStarted() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return starting == 0; });
  }
  void Join() {
    for (auto& w : workers) w.join();
    workers.clear();
  }
  ~PictureJobs() {
    Join();
    for (Job& j : jobs)
      if (j.surface) SDL_FreeSurface(j.surface);
  }
};

void PictureJobsEnd::operator()(PictureJobs* jobs) const { delete jobs; }

void WaitPictureThreads(const PendingPictures& pictures) {
  if (pictures) pictures->WaitStarted();
}

std::string TextureCache::KeyOfUse(const Use& u) {
  if (u.atShownSize && IsSvgFile(*u.file)) return KeyAt(*u.file, ShownPixels(u.shownWidth), ShownPixels(u.shownHeight));
  if (u.svgScale <= 0 && IsSvgFile(*u.file)) return FindScaleKey(*u.file, u.shownWidth, u.shownHeight);
  return KeyOf(*u.file, u.svgScale > 0 ? u.svgScale : 1.0);
}

PendingPictures TextureCache::StartDrawing(const std::vector<Use>& uses, uint8_t* firstInto) {
  PendingPictures p(new PictureJobs);
  for (const Use& u : uses) {
    if (!IsSvgFile(*u.file)) continue;
    Job j;
    j.file = *u.file;
    j.source = *u.source;
    j.shownWidth = u.shownWidth;
    j.shownHeight = u.shownHeight;
    j.atShownSize = u.atShownSize;
    j.findScale = u.svgScale <= 0 && !u.atShownSize;
    j.scale = u.svgScale > 0 ? u.svgScale : 1.0;
    j.key = KeyOfUse(u);
    if (&u == &uses.front() && u.atShownSize) j.into = firstInto;
    bool listed = false;
    for (const Job& other : p->jobs) listed = listed || other.key == j.key;
    if (!listed) p->jobs.push_back(std::move(j));
  }
  std::vector<Job*> svg;
  for (Job& j : p->jobs) svg.push_back(&j);
  p->Start(std::move(svg));
  return p;
}

void TextureCache::Prefetch(const std::vector<Use>& uses, const std::function<void()>& meanwhile,
                            PendingPictures early, const std::function<bool(const PicturePixels&)>& direct,
                            size_t directUse) {
  const std::string directKey = direct && directUse < uses.size() ? KeyOfUse(uses[directUse]) : std::string();
  PictureJobs own;
  auto& jobs = own.jobs;
  auto drawnEarly = [&](const std::string& key) {
    if (early)
      for (const Job& j : early->jobs)
        if (j.key == key) return true;
    return false;
  };
  for (const Use& u : uses) {
    Job j;
    j.file = *u.file;
    j.source = *u.source;
    j.shownWidth = u.shownWidth;
    j.shownHeight = u.shownHeight;
    j.atShownSize = u.atShownSize && IsSvgFile(*u.file);
    j.findScale = u.svgScale <= 0 && IsSvgFile(*u.file) && !j.atShownSize;
    if (j.atShownSize) {
      j.key = KeyOfUse(u);
      if (_entries.count(j.key)) continue;
    } else if (j.findScale) {
      j.key = FindScaleKey(*u.file, u.shownWidth, u.shownHeight);
    } else {
      j.scale = u.svgScale > 0 ? u.svgScale : 1.0;
      j.key = KeyOf(*u.file, j.scale);
      if (_entries.count(j.key)) continue;
    }
    bool listed = drawnEarly(j.key);
    for (const Job& other : jobs) listed = listed || other.key == j.key;
    if (!listed) jobs.push_back(std::move(j));
  }
  if (jobs.empty() && !early) {
    if (meanwhile) meanwhile();
    return;
  }
  // Other pictures are read here, on the calling thread, as SDL2_image loads its decoders on first use.
  std::vector<Job*> svg;
  for (Job& j : jobs)
    if (IsSvgFile(j.file)) svg.push_back(&j);
  own.Start(std::move(svg));
  for (Job& j : jobs)
    if (!IsSvgFile(j.file)) Decode(j);
  auto keep = [&](Job& j, bool drawnEarly) {
    if ((j.findScale || j.atShownSize) && IsSvgFile(j.file))
      _svgSizes.emplace(j.file, std::make_pair(j.drawn.declaredWidth, j.drawn.declaredHeight));
    // A picture to be drawn at its shown size whose file does not read is kept failed under its file, as it
    // would be drawn otherwise (so it is reported once).
    if (j.atShownSize && !j.drawn.pixels && j.drawn.declaredWidth <= 0) {
      j.atShownSize = false;
      j.key = KeyOf(j.file, 1.0);
      if (_entries.count(j.key)) return;
    }
    if (drawnEarly && !directKey.empty() && j.key == directKey && j.drawn.pixels && direct(j.drawn)) {
      ++_decodes;
      j.drawn.pixels.reset();
      return;
    }
    if (j.findScale) {
      j.key = KeyOf(j.file, j.scale);
      if (_entries.count(j.key)) {  // another size it is shown at takes the same scale
        j.drawn.pixels.reset();
        return;
      }
    } else if (_entries.count(j.key)) {
      return;
    }
    Entry e;
    e.error = std::move(j.error);
    if (j.atShownSize) ++_shownSizes[j.file];
    if (IsSvgFile(j.file)) {
      KeepPixels(std::move(j.key), std::move(e), j.drawn, j.file, j.source);
    } else {
      Keep(std::move(j.key), std::move(e), j.surface, j.opaque, j.file, j.source);
      j.surface = nullptr;
    }
  };
  // Pictures already drawn get their textures before the texts are laid out, the others as they are done.
  if (early)
    while (Job* j = early->NextDone(false)) keep(*j, true);
  while (Job* j = own.NextDone(false)) keep(*j, false);
  if (meanwhile) meanwhile();
  // The rest as each is done, while the others are still being drawn (those drawn early first, then this
  // call's own; the pictures read on this thread are done already).
  if (early) {
    while (Job* j = early->NextDone()) keep(*j, true);
    early->Join();
  }
  while (Job* j = own.NextDone()) keep(*j, false);
  own.Join();
  for (Job& j : jobs)
    if (!IsSvgFile(j.file)) keep(j, false);
}

// ---------------------------------------------------------------------------------------------------------

FontCache::FontCache() { _ttfReady = TTF_Init() == 0; }

FontCache::~FontCache() {
  for (auto& [key, f] : _fonts)
    if (f) TTF_CloseFont(f);
  if (_ttfReady) TTF_Quit();
}

const std::string& FontCache::DefaultFile() { return DefaultCjkFontFile(); }

TTF_Font* FontCache::Get(const std::string& file, int pixelSize, const std::string& source, int faceIndex) {
  if (!_ttfReady) return nullptr;
  const Key key{file.empty() ? DefaultFile() : file, file.empty() ? 0 : std::max(faceIndex, 0)};
  const std::string& path = key.first;
  pixelSize = std::clamp(pixelSize, 1, 1000);
  // One open font per face, sized on demand: opening a large collection costs far more than resizing.
  auto it = _fonts.find(key);
  if (it != _fonts.end()) {
    TTF_Font* f = it->second;
    if (f && _sizes[key] != pixelSize && TTF_SetFontSize(f, pixelSize) == 0) _sizes[key] = pixelSize;
    return f;
  }
  TTF_Font* f = path.empty() ? nullptr : TTF_OpenFontIndex(path.c_str(), pixelSize, key.second);
  if (f) _sizes[key] = pixelSize;
  if (!f && !_reported[key]) {
    _reported[key] = true;
    Log::Warning(path.empty() ? "render: no font covering Japanese, Korean and Chinese was found (install fonts-noto-cjk)"
                              : "render: cannot open font " + path + Where(source) + ": " + TTF_GetError());
  }
  _fonts.emplace(key, f);
  return f;
}

bool FontCache::Provides(TTF_Font* font, const std::string& text) {
  for (char32_t c : DecodeUtf8(text))
    if (c >= 0x20 && !TTF_GlyphIsProvided32(font, c)) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------------------

SdlRenderer::SdlRenderer(SDL_Renderer* renderer) : _renderer(renderer), _textures(renderer) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_RGBA32);
  if (s) {
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 255));
    _white = SDL_CreateTextureFromSurface(renderer, s);
    SDL_FreeSurface(s);
    if (_white) SDL_SetTextureBlendMode(_white, SDL_BLENDMODE_BLEND);
  }
  // A 32 x 32 white dot whose alpha falls off from the centre: the default particle picture.
  constexpr int DOT = 32;
  SDL_Surface* d = SDL_CreateRGBSurfaceWithFormat(0, DOT, DOT, 32, SDL_PIXELFORMAT_RGBA32);
  if (d) {
    for (int y = 0; y < DOT; ++y)
      for (int x = 0; x < DOT; ++x) {
        float dx = (x + 0.5f) / DOT * 2 - 1, dy = (y + 0.5f) / DOT * 2 - 1;
        float a = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
        Uint8* p = static_cast<Uint8*>(d->pixels) + y * d->pitch + x * 4;
        p[0] = p[1] = p[2] = 255;
        p[3] = static_cast<Uint8>(std::lround(std::min(1.0f, a * 1.6f) * 255));
      }
    _dot = SDL_CreateTextureFromSurface(renderer, d);
    SDL_FreeSurface(d);
    if (_dot) SDL_SetTextureBlendMode(_dot, SDL_BLENDMODE_BLEND);
  }
}

SdlRenderer::~SdlRenderer() {
  for (auto& [k, t] : _texts)
    if (t.texture) SDL_DestroyTexture(t.texture);
  if (_white) SDL_DestroyTexture(_white);
  if (_worldTexture) SDL_DestroyTexture(_worldTexture);
  if (_dot) SDL_DestroyTexture(_dot);
  for (auto& [k, t] : _targets)
    if (t.texture) SDL_DestroyTexture(t.texture);
}

static SDL_FRect ToOutput(const Rect& r, const Viewport& vp, int screenH) {
  return SDL_FRect{vp.offsetX + r.x * vp.scale, vp.offsetY + (screenH - (r.y + r.height)) * vp.scale, r.width * vp.scale,
                   r.height * vp.scale};
}

void SdlRenderer::Render(const DrawList& list, const Viewport& vp, bool clearOutput, PendingPictures early,
                         const OutputPixels* output) {
  ++_stats.frames;
  SDL_RenderSetClipRect(_renderer, nullptr);
  SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
  const bool firstCopied = PrefetchPictures(list, vp, std::move(early), output);
  // Pixels the first picture was drawn into but that it does not make are the cleared output they took.
  if (output && output->drawnInto && !firstCopied)
    for (int y = 0; y < output->height; ++y)
      std::memset(output->pixels + static_cast<size_t>(y) * output->pitch, 0, static_cast<size_t>(output->width) * 4);
  // So is a first render target (a full-screen video) that is opaque, untinted, unturned and exactly the size of
  // the whole output: no upload into a texture, no copy from that.
  const bool targetCopied = !firstCopied && CopyFirstTarget(list, vp, output);
  const bool firstDone = firstCopied || targetCopied;
  // A first picture that covers the whole screen opaquely (a full-screen video or wall) makes clearing
  // redundant.
  bool covered = firstDone;
  if (!list.commands.empty() && !firstDone) {
    const DrawCommand& c = list.commands.front();
    bool opaque = c.kind == DrawKind::Picture && c.target && c.target->IsOpaque() && c.target->PixelWidth() > 0;
    if (c.kind == DrawKind::Picture && !c.target && !c.file.empty()) {
      const SDL_FRect dst = ToOutput(c.rect, vp, list.height);
      const TextureCache::Entry* e = _textures.FindShown(c.file, dst.w, dst.h);
      opaque = e && e->texture && e->opaque;
    }
    covered = opaque && c.color.a >= 1 && !c.clipped && std::fabs(c.rotation) < 1e-3f && c.rect.x <= 0 && c.rect.y <= 0 &&
              c.rect.x + c.rect.width >= static_cast<float>(list.width) &&
              c.rect.y + c.rect.height >= static_cast<float>(list.height);
  }
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(_renderer, &outW, &outH);
  const bool letterboxed = !firstDone && (vp.offsetX >= 0.5f || vp.offsetY >= 0.5f ||
                           std::lround(list.width * vp.scale) < outW || std::lround(list.height * vp.scale) < outH);
  if (clearOutput && !(covered && !letterboxed)) {
    SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 255);
    SDL_RenderClear(_renderer);
  }
  const Color& bg = list.background;
  SDL_SetRenderDrawColor(_renderer, ToByte(bg.r), ToByte(bg.g), ToByte(bg.b), 255);
  SDL_FRect screen = ToOutput(Rect{0, 0, static_cast<float>(list.width), static_cast<float>(list.height)}, vp, list.height);
  if (!covered) SDL_RenderFillRectF(_renderer, &screen);
  if (list.world.present && _world) DrawWorld(list, screen);
  SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);

  for (size_t index = firstDone ? 1 : 0; index < list.commands.size(); ++index) {
    const DrawCommand& cmd = list.commands[index];
    if (cmd.color.a <= 0) continue;
    if (cmd.clipped) {
      SDL_FRect c = ToOutput(cmd.clip, vp, list.height);
      SDL_Rect ci{static_cast<int>(std::floor(c.x)), static_cast<int>(std::floor(c.y)), static_cast<int>(std::ceil(c.w)),
                  static_cast<int>(std::ceil(c.h))};
      if (ci.w <= 0 || ci.h <= 0) continue;
      SDL_RenderSetClipRect(_renderer, &ci);
    }
    switch (cmd.kind) {
      case DrawKind::Fill: DrawFill(cmd, vp, list.height); break;
      case DrawKind::Picture:
        if (cmd.target) DrawTarget(cmd, vp, list.height);
        else DrawPicture(cmd, vp, list.height);
        break;
      case DrawKind::Particles: DrawParticles(cmd, vp, list.height); break;
      case DrawKind::Text: DrawText(cmd, vp, list.height); break;
    }
    if (cmd.clipped) SDL_RenderSetClipRect(_renderer, nullptr);
    ++_stats.commandsDrawn;
  }
  _stats.pictureDecodes = _textures.Decodes();
  _stats.pictureFailures = _textures.Failures();
  if (_stats.frames % 60 == 0) {
    EvictOldTexts();
    EvictTargets();
  }
}

void SdlRenderer::DrawWorld(const DrawList& list, const SDL_FRect& screen) {
  int w = static_cast<int>(std::lround(screen.w)), h = static_cast<int>(std::lround(screen.h));
  if (w <= 0 || h <= 0) return;
  const std::vector<uint8_t>* pixels = _world->Draw(list.world, w, h);
  if (!pixels) return;
  if (!_worldTexture || w != _worldW || h != _worldH) {
    if (_worldTexture) SDL_DestroyTexture(_worldTexture);
    _worldTexture = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, w, h);
    _worldW = w;
    _worldH = h;
    if (!_worldTexture) {
      Log::Error(std::string("3D drawing: cannot make the world texture: ") + SDL_GetError());
      return;
    }
    SDL_SetTextureBlendMode(_worldTexture, SDL_BLENDMODE_NONE);
  }
  if (!_worldTexture) return;
  SDL_UpdateTexture(_worldTexture, nullptr, pixels->data(), w * 4);
  SDL_FRect dst{screen.x, screen.y, static_cast<float>(w), static_cast<float>(h)};
  SDL_RenderCopyF(_renderer, _worldTexture, nullptr, &dst);
}

// `coloured`: the texture already has the command's colour (only its alpha is applied here).
static void Blit(SDL_Renderer* r, SDL_Texture* t, const SDL_FRect& dst, const DrawCommand& cmd, SDL_FPoint pivotOut,
                 bool opaque = false, bool coloured = false) {
  bool copy = opaque && cmd.color.a >= 1 && std::fabs(cmd.rotation) < 1e-3f;
  SDL_SetTextureBlendMode(t, copy ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  if (coloured) SDL_SetTextureColorMod(t, 255, 255, 255);
  else SDL_SetTextureColorMod(t, ToByte(cmd.color.r), ToByte(cmd.color.g), ToByte(cmd.color.b));
  SDL_SetTextureAlphaMod(t, ToByte(cmd.color.a));
  if (std::fabs(cmd.rotation) < 1e-3f) {
    SDL_RenderCopyF(r, t, nullptr, &dst);
    return;
  }
  SDL_FPoint center{pivotOut.x - dst.x, pivotOut.y - dst.y};
  SDL_RenderCopyExF(r, t, nullptr, &dst, -cmd.rotation, &center, SDL_FLIP_NONE);
}

static SDL_FPoint PivotOut(const DrawCommand& cmd, const SDL_FRect& dst) {
  return SDL_FPoint{dst.x + cmd.pivot.x * dst.w, dst.y + (1 - cmd.pivot.y) * dst.h};
}

void SdlRenderer::DrawFill(const DrawCommand& cmd, const Viewport& vp, int screenH) {
  SDL_FRect dst = ToOutput(cmd.rect, vp, screenH);
  if (dst.w <= 0 || dst.h <= 0) return;
  if (std::fabs(cmd.rotation) < 1e-3f || !_white) {
    SDL_SetRenderDrawColor(_renderer, ToByte(cmd.color.r), ToByte(cmd.color.g), ToByte(cmd.color.b), ToByte(cmd.color.a));
    SDL_RenderFillRectF(_renderer, &dst);
    return;
  }
  Blit(_renderer, _white, dst, cmd, PivotOut(cmd, dst));
}

namespace {

// Whether the frame's loop skips a command clipped to nothing.
bool ClippedAway(const DrawCommand& cmd, const Viewport& vp, int screenH) {
  if (!cmd.clipped) return false;
  SDL_FRect c = ToOutput(cmd.clip, vp, screenH);
  return static_cast<int>(std::ceil(c.w)) <= 0 || static_cast<int>(std::ceil(c.h)) <= 0;
}

// The pictures a frame draws; `scaleOf` gives an SVG picture's scale, 0 to have it found, and `atShownSize`
// whether it is drawn at the size it is shown at.
template <typename ScaleOf, typename AtShownSize>
void CollectUses(const DrawList& list, const Viewport& vp, std::vector<TextureCache::Use>* uses, ScaleOf scaleOf,
                 AtShownSize atShownSize) {
  uses->clear();
  for (const auto& cmd : list.commands) {
    if (cmd.color.a <= 0 || cmd.file.empty() || ClippedAway(cmd, vp, list.height)) continue;
    if (cmd.kind == DrawKind::Picture && !cmd.target) {
      SDL_FRect dst = ToOutput(cmd.rect, vp, list.height);
      if (dst.w <= 0 || dst.h <= 0) continue;
      if (atShownSize(cmd.file, dst)) uses->push_back({&cmd.file, &cmd.source, 1.0, dst.w, dst.h, true});
      else uses->push_back({&cmd.file, &cmd.source, scaleOf(cmd.file, dst), dst.w, dst.h});
    } else if (cmd.kind == DrawKind::Particles) {
      uses->push_back({&cmd.file, &cmd.source, 1.0, 0, 0});
    }
  }
}

}  // namespace

namespace {

// The list's first command, when it is a picture drawn as a plain copy (untinted, unturned, unclipped) exactly
// over the whole outW x outH output, with nothing under it that could show; null otherwise.
const DrawCommand* FirstPlainCopyOverOutput(const DrawList& list, const Viewport& vp, int outW, int outH) {
  if (list.commands.empty() || list.world.present) return nullptr;
  const DrawCommand& c = list.commands.front();
  if (c.kind != DrawKind::Picture || c.clipped || std::fabs(c.rotation) >= 1e-3f || c.color.r < 1 || c.color.g < 1 ||
      c.color.b < 1 || c.color.a < 1)
    return nullptr;
  const SDL_FRect dst = ToOutput(c.rect, vp, list.height);
  if (dst.x != 0 || dst.y != 0 || dst.w != static_cast<float>(outW) || dst.h != static_cast<float>(outH)) return nullptr;
  return &c;
}

// Whether the list's first command may be the output's first pixels as it is drawn: a picture drawn early (the
// first use), an SVG picture drawn as a plain copy over the whole output (opaque once drawn).
bool FirstCoversOutput(const DrawList& list, const Viewport& vp, const std::vector<TextureCache::Use>& uses, int outW,
                       int outH) {
  const DrawCommand* c = FirstPlainCopyOverOutput(list, vp, outW, outH);
  if (!c || uses.empty() || c->target || c->file.empty() || !IsSvgFile(c->file)) return false;
  // Not one drawn early.
  return uses.front().file == &c->file && !(uses.front().svgScale > 0 && !uses.front().atShownSize);
}

}  // namespace

PendingPictures SdlRenderer::StartPictures(const DrawList& list, const Viewport& vp, bool atShownSize, uint8_t* into,
                                           int outW, int outH, bool* drawsInto) {
  std::vector<TextureCache::Use> uses;
  CollectUses(list, vp, &uses, [](const std::string&, const SDL_FRect&) { return 0.0; },
              [&](const std::string& file, const SDL_FRect&) { return atShownSize && IsSvgFile(file); });
  const bool inPlace = into && atShownSize && FirstCoversOutput(list, vp, uses, outW, outH);
  if (drawsInto) *drawsInto = inPlace;
  return TextureCache::StartDrawing(uses, inPlace ? into : nullptr);
}

bool SdlRenderer::PrefetchPictures(const DrawList& list, const Viewport& vp, PendingPictures early,
                                   const OutputPixels* output) {
  // An SVG picture whose size is not known yet is measured by the worker that draws it.
  CollectUses(
      list, vp, &_uses,
      [&](const std::string& file, const SDL_FRect& dst) {
        return _textures.SizeKnown(file) ? _textures.ScaleFor(file, dst.w, dst.h) : 0.0;
      },
      [&](const std::string& file, const SDL_FRect& dst) {
        // A picture not read yet is drawn at its shown size by its worker (which reads its declared size too).
        return _textures.SizeKnown(file) ? _textures.AtShownSize(file, dst.w, dst.h)
                                         : _textures.DrawsAtShownSize() && IsSvgFile(file);
      });
  // The first command as the output's first pixels (see FirstCoversOutput).
  std::function<bool(const PicturePixels&)> direct;
  bool copied = false;
  const bool candidate = early && output && output->pixels &&
                         FirstCoversOutput(list, vp, _uses, output->width, output->height);
  if (candidate)
    direct = [&](const PicturePixels& p) {
      if (!p.opaque || p.width != output->width || p.height != output->height) return false;
      const size_t row = static_cast<size_t>(p.width) * 4;
      if (p.pixels.get() != output->pixels)  // else drawn where it belongs
        for (int y = 0; y < p.height; ++y)
          std::memcpy(output->pixels + static_cast<size_t>(y) * output->pitch, p.pixels.get() + y * row, row);
      copied = true;
      return true;
    };
  // The frame's texts are laid out while the pictures are decoded.
  auto layOutTexts = [&] {
    for (const auto& cmd : list.commands) {
      if (cmd.kind != DrawKind::Text || cmd.color.a <= 0 || ClippedAway(cmd, vp, list.height)) continue;
      SDL_FRect box;
      TextFor(cmd, vp, list.height, &box);
    }
  };
  _textures.Prefetch(_uses, layOutTexts, std::move(early), direct, 0);
  return copied;
}

void SdlRenderer::DrawPicture(const DrawCommand& cmd, const Viewport& vp, int screenH) {
  SDL_FRect dst = ToOutput(cmd.rect, vp, screenH);
  if (dst.w <= 0 || dst.h <= 0) return;
  // An SVG picture is drawn near the size it takes on this screen, so it stays sharp when scaled up and clean
  // when scaled down; at its declared size only when it is shown so, or when the scaled drawing fails.
  // A software renderer's picture is drawn at the whole pixels it is shown at, so it is copied unscaled.
  if (_textures.AtShownSize(cmd.file, dst.w, dst.h)) {
    const TextureCache::Entry& at = _textures.GetAt(cmd.file, cmd.source, ShownPixels(dst.w), ShownPixels(dst.h));
    if (at.texture) {
      Blit(_renderer, at.texture, dst, cmd, PivotOut(cmd, dst), at.opaque);
      return;
    }
  }
  const double scale = _textures.ScaleFor(cmd.file, dst.w, dst.h);
  const TextureCache::Entry* e = &_textures.Get(cmd.file, cmd.source, scale);
  if (!e->texture && scale != 1.0) e = &_textures.Get(cmd.file, cmd.source);
  if (!e->texture) return;
  Blit(_renderer, e->texture, dst, cmd, PivotOut(cmd, dst), e->opaque);
}

bool SdlRenderer::CopyFirstTarget(const DrawList& list, const Viewport& vp, const OutputPixels* output) {
  if (!output || !output->pixels) return false;
  const DrawCommand* c = FirstPlainCopyOverOutput(list, vp, output->width, output->height);
  if (!c || !c->target) return false;
  const RenderTexture& target = *c->target;
  if (!target.IsOpaque() || target.PixelWidth() != output->width || target.PixelHeight() != output->height) return false;
  const size_t row = static_cast<size_t>(target.PixelWidth()) * 4;
  if (target.Pixels().size() < row * static_cast<size_t>(target.PixelHeight())) return false;
  const uint8_t* from = target.Pixels().data();
  for (int y = 0; y < output->height; ++y)
    std::memcpy(output->pixels + static_cast<size_t>(y) * output->pitch, from + y * row, row);
  ++_stats.commandsDrawn;
  return true;
}

void SdlRenderer::DrawTarget(const DrawCommand& cmd, const Viewport& vp, int screenH) {
  SDL_FRect dst = ToOutput(cmd.rect, vp, screenH);
  const RenderTexture& target = *cmd.target;
  if (dst.w <= 0 || dst.h <= 0 || target.PixelWidth() <= 0 || target.PixelHeight() <= 0) return;
  TargetEntry& e = _targets[&target];
  if (e.owner.expired() && e.texture) {  // an old target's entry at a reused address
    SDL_DestroyTexture(e.texture);
    e = TargetEntry{};
  }
  e.owner = cmd.target;
  if (!e.texture || e.width != target.PixelWidth() || e.height != target.PixelHeight()) {
    if (e.texture) SDL_DestroyTexture(e.texture);
    e.texture = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, target.PixelWidth(),
                                  target.PixelHeight());
    e.width = target.PixelWidth();
    e.height = target.PixelHeight();
    e.version = ~uint64_t(0);
    if (!e.texture) return;
    SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
  }
  if (e.version != target.Version()) {
    SDL_UpdateTexture(e.texture, nullptr, target.Pixels().data(), target.PixelWidth() * 4);
    e.version = target.Version();
    ++_stats.targetUploads;
  }
  Blit(_renderer, e.texture, dst, cmd, PivotOut(cmd, dst), target.IsOpaque());
}

void SdlRenderer::EvictTargets() {
  for (auto it = _targets.begin(); it != _targets.end();) {
    if (it->second.owner.expired()) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = _targets.erase(it);
    } else {
      ++it;
    }
  }
}

void SdlRenderer::DrawParticles(const DrawCommand& cmd, const Viewport& vp, int screenH) {
  const ParticleBuffer& buffer = *cmd.particles;
  SDL_Texture* texture = _dot;
  if (!cmd.file.empty()) {
    const auto& e = _textures.Get(cmd.file, cmd.source);
    if (e.texture) texture = e.texture;
  }
  if (!texture || buffer.count == 0) return;
  const size_t n = std::min(buffer.count, buffer.particles.size());
  _xy.resize(n * 8);
  _uv.resize(n * 8);
  _colors.resize(n * 16);
  _indices.resize(n * 6);
  static constexpr float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  static constexpr float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  size_t drawn = 0;
  for (size_t i = 0; i < n; ++i) {
    const Particle& p = buffer.particles[i];
    Color c{p.color.r * cmd.color.r, p.color.g * cmd.color.g, p.color.b * cmd.color.b, p.color.a * cmd.color.a};
    if (c.a <= 0 || p.size <= 0) continue;
    Vec2 centre = cmd.origin + cmd.axisX * p.position.x + cmd.axisY * p.position.y;
    float half = p.size * cmd.sizeScale;
    const unsigned char col[4] = {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
    for (int k = 0; k < 4; ++k) {
      float sx = centre.x + corners[k][0] * half, sy = centre.y + corners[k][1] * half;
      _xy[drawn * 8 + k * 2] = vp.offsetX + sx * vp.scale;
      _xy[drawn * 8 + k * 2 + 1] = vp.offsetY + (screenH - sy) * vp.scale;
      _uv[drawn * 8 + k * 2] = uvs[k][0];
      _uv[drawn * 8 + k * 2 + 1] = uvs[k][1];
      std::memcpy(&_colors[(drawn * 4 + static_cast<size_t>(k)) * 4], col, 4);
    }
    int base = static_cast<int>(drawn * 4);
    int* idx = &_indices[drawn * 6];
    idx[0] = base; idx[1] = base + 1; idx[2] = base + 2; idx[3] = base; idx[4] = base + 2; idx[5] = base + 3;
    ++drawn;
  }
  if (drawn == 0) return;
  SDL_SetTextureColorMod(texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(texture, 255);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_RenderGeometryRaw(_renderer, texture, _xy.data(), 2 * sizeof(float), reinterpret_cast<const SDL_Color*>(_colors.data()), 4, _uv.data(),
                        2 * sizeof(float), static_cast<int>(drawn * 4), _indices.data(), static_cast<int>(drawn * 6),
                        sizeof(int));
  _stats.particlesDrawn += static_cast<int64_t>(drawn);
}

const SdlRenderer::TextEntry* SdlRenderer::TextTexture(const DrawCommand& cmd, int pixelSize, int wrapWidth) {
  int align = cmd.hAlign == HorizontalAlign::Left ? TTF_WRAPPED_ALIGN_LEFT
              : cmd.hAlign == HorizontalAlign::Center ? TTF_WRAPPED_ALIGN_CENTER
                                                      : TTF_WRAPPED_ALIGN_RIGHT;
  // A renderer that rasterises texts in their colour keeps one texture per colour.
  const uint32_t colour = _colouredTexts ? (uint32_t(ToByte(cmd.color.r)) << 16) | (uint32_t(ToByte(cmd.color.g)) << 8) |
                                              ToByte(cmd.color.b)
                                        : 0xffffff;
  TextKey key{cmd.file, cmd.faceIndex, pixelSize, wrapWidth, align, colour, cmd.text};
  auto it = _texts.find(key);
  if (it != _texts.end()) {
    it->second.lastFrame = _stats.frames;
    return it->second.texture ? &it->second : nullptr;
  }
  TextEntry entry;
  entry.lastFrame = _stats.frames;
  TTF_Font* font = _fonts.Get(cmd.file, pixelSize, cmd.source, cmd.faceIndex);
  // A text with letters its font lacks (a Japanese name in a Latin face) is drawn whole in the default font,
  // which covers Japanese, Korean and Chinese as well as Latin.
  if (font && !cmd.file.empty() && !FontCache::Provides(font, cmd.text))
    if (TTF_Font* fallback = _fonts.Get("", pixelSize, cmd.source)) font = fallback;
  if (font) {
    ++_stats.textRasterisations;
    TTF_SetFontWrappedAlign(font, align);
    const SDL_Color ink{static_cast<Uint8>(colour >> 16), static_cast<Uint8>(colour >> 8), static_cast<Uint8>(colour), 255};
    SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(font, cmd.text.c_str(), ink,
                                                     static_cast<Uint32>(std::max(wrapWidth, 0)));
    if (s) {
      entry.width = s->w;
      entry.height = s->h;
      entry.texture = SDL_CreateTextureFromSurface(_renderer, s);
      SDL_FreeSurface(s);
      if (entry.texture) SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
    }
  }
  auto& stored = _texts.emplace(std::move(key), entry).first->second;
  return stored.texture ? &stored : nullptr;
}

const SdlRenderer::TextEntry* SdlRenderer::TextFor(const DrawCommand& cmd, const Viewport& vp, int screenH,
                                                   SDL_FRect* box) {
  if (cmd.text.empty()) return nullptr;
  int pixelSize = static_cast<int>(std::lround(cmd.fontSize * vp.scale));
  if (pixelSize <= 0) return nullptr;
  *box = ToOutput(cmd.rect, vp, screenH);
  int wrap = cmd.wrap && box->w >= 1 ? static_cast<int>(std::ceil(box->w)) : 0;
  return TextTexture(cmd, pixelSize, wrap);
}

void SdlRenderer::DrawText(const DrawCommand& cmd, const Viewport& vp, int screenH) {
  SDL_FRect box;
  const TextEntry* t = TextFor(cmd, vp, screenH, &box);
  if (!t) return;
  SDL_FRect dst{box.x, box.y, static_cast<float>(t->width), static_cast<float>(t->height)};
  if (cmd.hAlign == HorizontalAlign::Center) dst.x = box.x + (box.w - dst.w) / 2;
  else if (cmd.hAlign == HorizontalAlign::Right) dst.x = box.x + box.w - dst.w;
  if (cmd.vAlign == VerticalAlign::Middle) dst.y = box.y + (box.h - dst.h) / 2;
  else if (cmd.vAlign == VerticalAlign::Bottom) dst.y = box.y + box.h - dst.h;
  Blit(_renderer, t->texture, dst, cmd, PivotOut(cmd, box), false, _colouredTexts);
}

void SdlRenderer::EvictOldTexts() {
  for (auto it = _texts.begin(); it != _texts.end();) {
    if (_stats.frames - it->second.lastFrame > TEXT_KEEP_FRAMES) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = _texts.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace zr
