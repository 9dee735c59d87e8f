// Drawing a 3D scene of the bundled sample offscreen (the headless OpenGL context, 1080 x 1920), against the
// same meshes drawn by a bare loop of OpenGL draw calls in the same context: the same shader, geometry and
// pictures already on the GPU, matrices and colours worked out once beforehand, one uniform upload and one
// draw call per mesh. The measured side does what every frame does: walks the scene into a draw list and
// draws its world through the world renderer. Both sides wait for the picture (glFinish) and, in the first
// pair, read it back as a frame does; the second pair leaves the picture in the framebuffer; the third is the
// first at a quarter of the size.
//
// The scene is the sample's level 2 when it is a 3D room (a camera and meshes), else the Showroom.
// Work and floor are interleaved in each iteration so machine noise hits both alike; target at most 1.5x.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "app/Game.h"
#include "game_registry.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/render/DrawList.h"
#include "platform/render/WorldRenderer.h"
#include "platform/runtime/Engine.h"
#include "platform/world/Mesh.h"

namespace zr {
namespace {

using Clock = std::chrono::steady_clock;

struct WorldScene {
  MemoryPreferenceStore prefs;
  std::unique_ptr<Engine> engine;
  std::string name;
  std::string error;

  WorldScene() {
    RegisterAllTypes();
    auto game = LoadGameConfig(DefaultGameFolder());
    if (!game) {
      error = game.ErrorMessage();
      return;
    }
    for (const char* candidate : {"Level2", "Showroom"}) {
      if (!game->HasScene(candidate)) continue;
      engine = std::make_unique<Engine>();
      engine->SetPrefs(&prefs);
      engine->SetService(std::make_shared<GameConfig>(game.Value()));
      InstallGame(*engine, game.Value());
      if (auto loaded = engine->Scenes().LoadSceneNow(candidate); !loaded) {
        error = loaded.ErrorMessage();
        continue;
      }
      engine->Step(1.0 / 60.0);
      DrawList list = CollectDrawList(*engine);
      if (list.world.present && list.world.meshes.size() >= 5) {
        name = candidate;
        return;
      }
    }
    engine.reset();
    if (error.empty()) error = "no 3D scene in the sample";
  }
};

// The floor: everything prepared, then only uniform uploads and draw calls.
class BareLoop {
 public:
  struct Item {
    unsigned vao = 0;
    int count = 0;
    std::array<float, 16> model{};
    float normal[9] = {};
    Color color;
    unsigned texture = 0;
  };

  bool Prepare(WorldRenderer& renderer, const WorldView& view, int width, int height, std::string* error) {
    _w = width;
    _h = height;
    _view = view;
    _program = BuildGlProgram(WorldVertexShaderSource(), WorldFragmentShaderSource(), error);
    if (!_program) return false;
    for (const char* n : {"uModel", "uViewProj", "uNormal", "uColour", "uTextured", "uTex", "uLightDir", "uLightColour",
                          "uAmbient", "uEye"})
      _u[n] = glGetUniformLocation(_program, n);
    glGenFramebuffers(1, &_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    glGenRenderbuffers(2, _rb);
    glBindRenderbuffer(GL_RENDERBUFFER, _rb[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, _rb[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _rb[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _rb[1]);
    _viewProj = WorldViewProjection(view, static_cast<float>(width) / static_cast<float>(height));
    std::map<std::string, unsigned> textures;
    for (const WorldMesh& m : view.meshes) {
      Item it;
      const auto& g = renderer.Upload(m.mesh);  // the same geometry buffers
      it.vao = g.vao;
      it.count = g.count;
      it.model = m.model;
      Normal(m.model, it.normal);
      it.color = m.color;
      if (!m.texture.empty()) {
        auto found = textures.find(m.texture);
        if (found == textures.end()) found = textures.emplace(m.texture, LoadTexture(m.texture)).first;
        it.texture = found->second;
      }
      _items.push_back(it);
    }
    _pixels.resize(static_cast<size_t>(width) * height * 4);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }

  void Draw(bool readBack) {
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    glViewport(0, 0, _w, _h);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glClearColor(_view.background.r, _view.background.g, _view.background.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(_program);
    glUniformMatrix4fv(_u["uViewProj"], 1, GL_FALSE, _viewProj.data());
    Vec3 l = _view.lightDirection.Normalized();
    glUniform3f(_u["uLightDir"], l.x, l.y, l.z);
    glUniform3f(_u["uLightColour"], _view.lightColor.r, _view.lightColor.g, _view.lightColor.b);
    glUniform3f(_u["uAmbient"], _view.ambient.r, _view.ambient.g, _view.ambient.b);
    glUniform3f(_u["uEye"], _view.cameraPosition.x, _view.cameraPosition.y, _view.cameraPosition.z);
    glUniform1i(_u["uTex"], 0);
    const int uModel = _u["uModel"], uNormal = _u["uNormal"], uColour = _u["uColour"], uTextured = _u["uTextured"];
    for (const Item& it : _items) {
      glUniformMatrix4fv(uModel, 1, GL_FALSE, it.model.data());
      glUniformMatrix3fv(uNormal, 1, GL_FALSE, it.normal);
      glUniform4f(uColour, it.color.r, it.color.g, it.color.b, it.color.a);
      glUniform1i(uTextured, it.texture ? 1 : 0);
      if (it.texture) glBindTexture(GL_TEXTURE_2D, it.texture);
      glBindVertexArray(it.vao);
      glDrawElements(GL_TRIANGLES, it.count, GL_UNSIGNED_INT, nullptr);
    }
    glBindVertexArray(0);
    glFinish();
    if (readBack) glReadPixels(0, 0, _w, _h, GL_RGBA, GL_UNSIGNED_BYTE, _pixels.data());
  }

 private:
  int _w = 0, _h = 0;
  WorldView _view;
  unsigned _program = 0, _fbo = 0, _rb[2] = {};
  std::map<std::string, int> _u;
  std::array<float, 16> _viewProj{};
  std::vector<Item> _items;
  std::vector<uint8_t> _pixels;

  static void Normal(const std::array<float, 16>& m, float out[9]) {
    float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
    float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
    float det = a * A + b * B + c * C, k = det != 0 ? 1 / det : 0;
    float v[9] = {A * k, B * k, C * k, D * k, E * k, F * k, G * k, H * k, I * k};
    std::memcpy(out, v, sizeof v);
  }
  static unsigned LoadTexture(const std::string& file) {
    SDL_Surface* s = IMG_Load(file.c_str());
    SDL_Surface* rgba = s ? SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    if (s) SDL_FreeSurface(s);
    if (!rgba) return 0;
    unsigned id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rgba->pitch / 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rgba->w, rgba->h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba->pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    SDL_FreeSurface(rgba);
    return id;
  }
};

void WorldVsBareLoop(benchmark::State& state, bool readBack, int divisor = 1) {
  WorldScene scene;
  if (!scene.engine) {
    state.SkipWithError(scene.error.c_str());
    return;
  }
  auto context = HeadlessGlContext();
  if (!context) {
    state.SkipWithError(context.ErrorMessage().c_str());
    return;
  }
  WorldRenderer renderer(context.Value());
  DrawList first = CollectDrawList(*scene.engine);
  const int w = first.width / divisor, h = first.height / divisor;
  if (!renderer.Draw(first.world, w, h)) {  // uploads geometry and pictures
    state.SkipWithError("the world renderer cannot draw");
    return;
  }
  BareLoop bare;
  std::string error;
  if (!bare.Prepare(renderer, first.world, w, h, &error)) {
    state.SkipWithError(("bare loop: " + error).c_str());
    return;
  }
  bare.Draw(readBack);
  Clock::duration work{}, floor{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    DrawList list = CollectDrawList(*scene.engine);
    bool ok = readBack ? renderer.Draw(list.world, w, h) != nullptr : renderer.DrawOnly(list.world, w, h);
    benchmark::DoNotOptimize(ok);
    auto t1 = Clock::now();
    bare.Draw(readBack);
    auto t2 = Clock::now();
    work += t1 - t0;
    floor += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  const double workMs = std::chrono::duration<double, std::milli>(work).count() / n;
  const double floorMs = std::chrono::duration<double, std::milli>(floor).count() / n;
  const double ratio = floorMs > 0 ? workMs / floorMs : 0;
  state.counters["work_ms"] = workMs;
  state.counters["floor_ms"] = floorMs;
  state.counters["ratio"] = ratio;
  state.counters["meshes"] = static_cast<double>(first.world.meshes.size());
  state.SetLabel(scene.name + ", " + context.Value()->Describe());
  std::printf("3D world of %s (%zu meshes, %dx%d%s): %.2f ms a frame, bare loop %.2f ms, ratio %.2f (target at most 1.5)\n",
              scene.name.c_str(), first.world.meshes.size(), w, h, readBack ? ", read back" : "", workMs, floorMs, ratio);
  std::fflush(stdout);
}

void BM_DrawWorldOffscreenVsBareLoop(benchmark::State& state) { WorldVsBareLoop(state, true); }
BENCHMARK(BM_DrawWorldOffscreenVsBareLoop)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_DrawWorldNoReadBackVsBareLoop(benchmark::State& state) { WorldVsBareLoop(state, false); }
BENCHMARK(BM_DrawWorldNoReadBackVsBareLoop)->Iterations(200)->Unit(benchmark::kMillisecond);

// A quarter of the size each way (270 x 480), where filling pixels weighs less and the per-frame work of
// walking the scene and setting up each mesh shows more.
void BM_DrawWorldSmallVsBareLoop(benchmark::State& state) { WorldVsBareLoop(state, true, 4); }
BENCHMARK(BM_DrawWorldSmallVsBareLoop)->Iterations(500)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zr
