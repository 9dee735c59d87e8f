#pragma once
// Draws the 3D world of a draw list with OpenGL (3.3 core) into a framebuffer of its own and reads the picture
// back, so the same pixels go under the user interface in a window and in a picture saved without a display.
//
// Contexts: a window's (made through SDL2 on the window) or a headless one (EGL with no surface, which on a
// machine without a GPU is Mesa's software rasteriser). Every drawing call makes its context current first.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Result.h"
#include "platform/render/DrawList.h"

struct SDL_Window;

namespace zr {

class GlContext {
 public:
  virtual ~GlContext() = default;
  virtual bool MakeCurrent() = 0;
  virtual std::string Describe() const = 0;
};

// The process's headless context (EGL, no surface), made on first use and kept until exit.
Result<std::shared_ptr<GlContext>> HeadlessGlContext();

// A context of its own on an SDL window made with SDL_WINDOW_OPENGL.
Result<std::shared_ptr<GlContext>> WindowGlContext(SDL_Window* window);

// The shader sources the world is drawn with (shared with the benchmark's bare loop).
const char* WorldVertexShaderSource();
const char* WorldFragmentShaderSource();
// Builds a program from the sources; 0 and a message on failure.
unsigned BuildGlProgram(const char* vertex, const char* fragment, std::string* error);

// The camera's view-projection, column-major, for a screen aspect (width / height). Rows come out top first
// when read back.
std::array<float, 16> WorldViewProjection(const WorldView& view, float aspect);

struct WorldStats {
  int64_t frames = 0;
  int64_t meshesDrawn = 0;
  int64_t meshUploads = 0;     // geometry sent to the GPU (once per mesh)
  int64_t textureUploads = 0;  // pictures decoded and sent (once per file)
  int64_t textureFailures = 0;
  int64_t targetUploads = 0;    // render target pictures sent (once per change of their pixels)
  int64_t particlesDrawn = 0;
};

class WorldRenderer {
 public:
  explicit WorldRenderer(std::shared_ptr<GlContext> context);
  ~WorldRenderer();
  WorldRenderer(const WorldRenderer&) = delete;
  WorldRenderer& operator=(const WorldRenderer&) = delete;

  // Draws the world at width x height pixels and reads it back: RGBA bytes, top row first. Null when the
  // context cannot be used (reported once).
  const std::vector<uint8_t>* Draw(const WorldView& view, int width, int height);
  // Draws without reading back (the picture stays in the framebuffer; glFinish has run).
  bool DrawOnly(const WorldView& view, int width, int height);

  const WorldStats& Stats() const { return _stats; }
  GlContext& Context() { return *_context; }
  // The GPU buffers of a mesh (uploaded on first use): vertex array and index count.
  struct GpuMesh {
    std::shared_ptr<const MeshData> keep;
    unsigned vao = 0, vbo = 0, ibo = 0;
    int count = 0;
  };
  const GpuMesh& Upload(const std::shared_ptr<const MeshData>& mesh);

 private:
  std::shared_ptr<GlContext> _context;
  bool _ready = false, _failed = false;
  unsigned _program = 0;
  int _uModel = -1, _uViewProj = -1, _uNormal = -1, _uColour = -1, _uTextured = -1, _uUnlit = -1, _uTex = -1,
      _uLightDir = -1, _uLightColour = -1, _uAmbient = -1, _uEye = -1;
  unsigned _fbo = 0, _colour = 0, _depth = 0;
  int _fbWidth = 0, _fbHeight = 0;
  std::unordered_map<const MeshData*, GpuMesh> _meshes;
  struct Texture {
    unsigned id = 0;
    bool opaque = true;
  };
  std::map<std::string, Texture> _textures;
  // Render targets by identity, uploaded again when their pixels change; forgotten once the target is gone.
  struct TargetTexture {
    unsigned id = 0;
    int width = 0, height = 0;
    uint64_t version = ~uint64_t(0);
    std::weak_ptr<const RenderTexture> owner;
  };
  std::unordered_map<const RenderTexture*, TargetTexture> _targets;
  // Particles: their own program, one streamed vertex buffer and the default soft dot.
  unsigned _particleProgram = 0, _particleVao = 0, _particleVbo = 0, _particleIbo = 0, _dot = 0;
  int _upViewProj = -1, _upTex = -1;
  std::vector<float> _particleVertices;    // position, uv, colour per corner; kept between frames
  std::vector<uint32_t> _particleIndices;
  std::vector<uint8_t> _pixels;
  WorldStats _stats;

  bool Prepare(int width, int height);
  bool PrepareParticles();
  const Texture& TextureFor(const std::string& file, const std::string& source);
  const TargetTexture& TargetFor(const std::shared_ptr<const RenderTexture>& target);
  void DrawParticles(const WorldView& view, const std::array<float, 16>& viewProj);
};

}  // namespace zr
