/*
 * Draws a WorldView of meshes and particles with OpenGL 3.3 into an offscreen framebuffer, on a
 * context made either through EGL without a window or on an SDL window. DrawOnly runs a frame:
 * Prepare makes the context current and sizes the framebuffer, then opaque meshes, see-through
 * meshes and particles follow in that order. Draw does the same and reads the pixels back. Meshes,
 * pictures and render targets reach the GPU on first use and are kept in maps that later frames
 * look up. GL state carries over from step to step, so the order of the calls matters.
 */
#include "platform/render/WorldRenderer.h"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/Log.h"
#include "platform/fx/ParticleBuffer.h"
#include "platform/render/PictureFile.h"
#include "platform/render/ThirdPartyCaches.h"
#include "platform/scene/Assets.h"
#include "platform/world/Mesh.h"

namespace zr {

namespace {

// The surface member is passed to eglMakeCurrent as both draw and read surface. It stays
// EGL_NO_SURFACE when the driver accepts a context without one, so the same call serves both
// cases.
class EglContext : public GlContext {
 public:
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;  // a 1x1 pbuffer where surfaceless contexts are not offered
  std::string what;
  bool MakeCurrent() override {
    // Asking first spares a context switch on every frame when this context is already the current
    // one.
    if (eglGetCurrentContext() == context) return true;
    return eglMakeCurrent(display, surface, surface, context) == EGL_TRUE;
  }
  std::string Describe() const override { return what; }
};

// Owns the GL context but only borrows the window. MakeCurrent binds the context to that window,
// so the window has to outlive this object's use.
class SdlGlContext : public GlContext {
 public:
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  std::string what;
  ~SdlGlContext() override {
    if (context) SDL_GL_DeleteContext(context);
  }
  bool MakeCurrent() override {
    if (SDL_GL_GetCurrentContext() == context) return true;
    return SDL_GL_MakeCurrent(window, context) == 0;
  }
  std::string Describe() const override { return what; }
};

// Call this straight after the failing EGL call: eglGetError reports on the most recent call only,
// so another EGL call in between would replace the code.
std::string EglError(const char* step) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s failed (EGL error 0x%04x)", step, static_cast<unsigned>(eglGetError()));
  return buf;
}

// Needs a current context. Without one glGetString gives null, which becomes "?" here because
// building a std::string from null is undefined.
std::string GlString(GLenum name) {
  const auto* s = reinterpret_cast<const char*>(glGetString(name));
  return s ? s : "?";
}

Result<std::shared_ptr<GlContext>> MakeHeadless() {
  NoteThirdPartyCaches();
  auto c = std::make_shared<EglContext>();
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  // The entry point belongs to an extension, so its address may be null. Either that or a refused
  // platform leaves the display at EGL_NO_DISPLAY, and the next line falls back to the default
  // display.
  if (getPlatformDisplay) c->display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (c->display == EGL_NO_DISPLAY) c->display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (c->display == EGL_NO_DISPLAY) return MakeError("3D drawing: no EGL display");
  EGLint major = 0, minor = 0;
  if (!eglInitialize(c->display, &major, &minor)) return MakeError("3D drawing: " + EglError("eglInitialize"));
  // EGL creates OpenGL ES contexts unless told otherwise, so desktop OpenGL has to be bound before
  // eglCreateContext.
  if (!eglBindAPI(EGL_OPENGL_API)) return MakeError("3D drawing: " + EglError("eglBindAPI(OpenGL)"));
  // The pbuffer bit is asked for even though a surface may never be needed: the fallback below
  // creates its pbuffer from this same configuration.
  const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, 8,
                                  EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // eglChooseConfig succeeds even when nothing matches, so the count has to be tested as well as
  // the result.
  if (!eglChooseConfig(c->display, configAttribs, &config, 1, &count) || count == 0)
    return MakeError("3D drawing: no EGL configuration for OpenGL");
  const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                   EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  c->context = eglCreateContext(c->display, config, EGL_NO_CONTEXT, contextAttribs);
  if (c->context == EGL_NO_CONTEXT) return MakeError("3D drawing: " + EglError("eglCreateContext(OpenGL 3.3 core)"));
  // The renderer draws into its own framebuffer object, so no surface is needed where the driver
  // allows that. Where it does not, a pbuffer satisfies eglMakeCurrent, and its 1x1 size does not
  // limit the picture.
  if (!eglMakeCurrent(c->display, EGL_NO_SURFACE, EGL_NO_SURFACE, c->context)) {
    const EGLint pbufferAttribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    c->surface = eglCreatePbufferSurface(c->display, config, pbufferAttribs);
    if (c->surface == EGL_NO_SURFACE || !eglMakeCurrent(c->display, c->surface, c->surface, c->context))
      return MakeError("3D drawing: " + EglError("eglMakeCurrent"));
  }
  // Built only now because GlString needs the context to be current.
  c->what = "EGL " + std::to_string(major) + "." + std::to_string(minor) + ", " + GlString(GL_RENDERER) + ", OpenGL " +
            GlString(GL_VERSION);
  return std::shared_ptr<GlContext>(c);
}

// The attribute locations 0, 1 and 2 are fixed here and must match those Upload sets up. Positions
// pass through uModel first, since the fragment shader compares world positions with uEye; normals
// take the separate uNormal matrix.
const char* VERTEX_SHADER = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormal;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
void main() {
  vec4 world = uModel * vec4(aPosition, 1.0);
  vWorld = world.xyz;
  vNormal = uNormal * aNormal;
  vUv = aUv;
  gl_Position = uViewProj * world;
}
)";

// Light plus ambient is capped at 1 per channel, so lighting can bring a surface up to its own
// colour but not past it: ambient 0.3 with light 1.0 at diffuse 0.9 gives 1.2, used as 1. Picture
// rows are uploaded top first, so v is flipped and a mesh's v = 1 samples the top row. A zero
// normal stays zero and leaves only the ambient part.
const char* FRAGMENT_SHADER = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
uniform vec4 uColour;
uniform bool uTextured;
uniform bool uUnlit;
uniform sampler2D uTex;
uniform vec3 uLightDir;
uniform vec3 uLightColour;
uniform vec3 uAmbient;
uniform vec3 uEye;
out vec4 fragColour;
void main() {
  vec4 base = uColour;
  if (uTextured) base *= texture(uTex, vec2(vUv.x, 1.0 - vUv.y));
  if (uUnlit) {
    fragColour = base;
    return;
  }
  vec3 n = length(vNormal) > 0.0 ? normalize(vNormal) : vec3(0.0);
  // Lit from the side the camera sees (surfaces are drawn from both sides).
  if (dot(n, uEye - vWorld) < 0.0) n = -n;
  float diffuse = max(dot(n, -uLightDir), 0.0);
  vec3 lit = base.rgb * min(uAmbient + uLightColour * diffuse, vec3(1.0));
  fragColour = vec4(lit, base.a);
}
)";

// Particles: camera-facing squares built on the CPU each frame, in world space already.
const char* PARTICLE_VERTEX_SHADER = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColour;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColour;
void main() {
  vUv = aUv;
  vColour = aColour;
  gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

// Unlike the mesh shader this one samples v unflipped, because DrawParticles already gives v = 0
// to the upper corners. Particles take no lighting.
const char* PARTICLE_FRAGMENT_SHADER = R"(#version 330 core
in vec2 vUv;
in vec4 vColour;
uniform sampler2D uTex;
out vec4 fragColour;
void main() {
  vec4 c = vColour * texture(uTex, vUv);
  if (c.a <= 0.0) discard;
  fragColour = c;
}
)";

// Gives a stride of 36 bytes, with uv at byte 12 and colour at byte 20. The attribute pointers in
// PrepareParticles and the writes to v[0] to v[8] in DrawParticles both depend on this layout.
constexpr int PARTICLE_FLOATS = 9;  // position 3, uv 2, colour 4 per corner

// The default particle picture, as the interface draws it: a 32 x 32 white dot whose alpha falls off from the centre.
std::vector<uint8_t> SoftDot(int size) {
  std::vector<uint8_t> px(static_cast<size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Samples at pixel centres and maps them to -1..1, which keeps the dot symmetric: for size
      // 32, x = 0 gives -0.96875 and x = 31 gives 0.96875.
      float dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1;
      float a = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
      uint8_t* p = &px[(static_cast<size_t>(y) * size + x) * 4];
      p[0] = p[1] = p[2] = 255;
      // The factor 1.6 makes a solid core with a soft rim. Up to distance 0.375 from the centre
      // alpha is 255, at 0.75 it is 0.25 * 1.6 = 0.4, stored as 102, and from 1 outwards it is 0,
      // which includes the corners.
      p[3] = static_cast<uint8_t>(std::lround(std::min(1.0f, a * 1.6f) * 255));
    }
  return px;
}

// Returns 0 on failure, with the driver's log in *error and the shader already deleted. On success
// *error is left untouched and the caller owns the shader. The error pointer must not be null.
GLuint Compile(GLenum kind, const char* source, std::string* error) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    *error = log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// 3x3 inverse transpose of the model matrix's upper left (normals under non-uniform scale).
void NormalMatrix(const std::array<float, 16>& m, float out[9]) {
  // The input is column-major, so m[4] is row 0 of column 1. The letters a to i run along the rows
  // of the 3x3 part.
  float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
  float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
  float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
  float det = a * A + b * B + c * C;
  // A flattened model has no inverse, so k = 0 yields zero normals, which the fragment shader
  // accepts. For a scale of (2, 1, 1) the cofactors are 1, 2, 2 and det is 2, giving the diagonal
  // 0.5, 1, 1. The result is not unit length; the shader normalizes it.
  float k = std::fabs(det) > 1e-20f ? 1.0f / det : 0.0f;
  // Inverse = adjugate / det = cofactor^T / det; its transpose is cofactor / det. Column-major out.
  out[0] = A * k, out[1] = B * k, out[2] = C * k;
  out[3] = D * k, out[4] = E * k, out[5] = F * k;
  out[6] = G * k, out[7] = H * k, out[8] = I * k;
}

}  // namespace

// Every caller shares the one context. A failure is kept in the same way, so later calls return
// the first error and do not try again.
Result<std::shared_ptr<GlContext>> HeadlessGlContext() {
  // Made once and kept until the process ends: tearing EGL down at exit unloads the driver with allocations
  // of its own still held.
  static auto* made = new Result<std::shared_ptr<GlContext>>(MakeHeadless());
  return *made;
}

// Creates a separate 3.3 core context on a window that was made with SDL_WINDOW_OPENGL. If another
// context was current, it is current again on return; otherwise the new one stays current.
Result<std::shared_ptr<GlContext>> WindowGlContext(SDL_Window* window) {
  if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) return MakeError("3D drawing: the window has no OpenGL");
  SDL_GLContext previous = SDL_GL_GetCurrentContext();
  // These attributes are global to SDL and are read when a context is created, so they must be set
  // before SDL_GL_CreateContext.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  auto c = std::make_shared<SdlGlContext>();
  c->window = window;
  NoteThirdPartyCaches();
  c->context = SDL_GL_CreateContext(window);
  // Runs before the failure test so that both outcomes put SDL's defaults back, and contexts
  // created later do not inherit the 3.3 core request.
  SDL_GL_ResetAttributes();
  if (!c->context) return MakeError(std::string("3D drawing: cannot make an OpenGL 3.3 context on the window: ") + SDL_GetError());
  // SDL_GL_CreateContext leaves the new context current, which GlString relies on. The previous
  // context may therefore be restored only after this line.
  c->what = "SDL2 window, " + GlString(GL_RENDERER) + ", OpenGL " + GlString(GL_VERSION);
  if (previous) SDL_GL_MakeCurrent(window, previous);
  return std::shared_ptr<GlContext>(c);
}

const char* WorldVertexShaderSource() { return VERTEX_SHADER; }
const char* WorldFragmentShaderSource() { return FRAGMENT_SHADER; }

// Compiles both stages and links them. Returns 0 with the log in *error on failure, after deleting
// whatever was made so far; otherwise the caller owns the program. The right context must be
// current.
unsigned BuildGlProgram(const char* vertex, const char* fragment, std::string* error) {
  GLuint vs = Compile(GL_VERTEX_SHADER, vertex, error);
  if (!vs) return 0;
  GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // Attached shaders are only marked for deletion here and go away with the program, so nobody has
  // to keep track of them after linking.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    *error = log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// Returns projection * view in column-major order, ready for glUniformMatrix4fv without
// transposing. The camera looks along +z, and clip w is the distance ahead of it. The rotation is
// inverted by negating its vector part, which holds for a unit quaternion.
std::array<float, 16> WorldViewProjection(const WorldView& v, float aspect) {
  // View: world -> camera space (x right, y up, z forward).
  Quat inv{-v.cameraRotation.x, -v.cameraRotation.y, -v.cameraRotation.z, v.cameraRotation.w};
  Vec3 cx = inv * Vec3{1, 0, 0}, cy = inv * Vec3{0, 1, 0}, cz = inv * Vec3{0, 0, 1};
  // Columns of the rotation part: world axis i goes to (cx[i], cy[i], cz[i]).
  float r[3][3] = {{cx.x, cy.x, cz.x}, {cx.y, cy.y, cz.y}, {cx.z, cy.z, cz.z}};  // r[row][col]
  Vec3 p = v.cameraPosition;
  float t[3];
  // Moves the camera to the origin: t = -R * p. An unrotated camera at (0, 0, -10) gives t = (0,
  // 0, 10), so the world's origin lies 10 units ahead.
  for (int row = 0; row < 3; ++row) t[row] = -(r[row][0] * p.x + r[row][1] * p.y + r[row][2] * p.z);
  // Keeps near above zero and far beyond near, since the depth terms divide by fa - n. With near 1
  // and far 3 those terms are 2 and -3: depth 1 gives (2 - 3) / 1 = -1 and depth 3 gives (6 - 3) /
  // 3 = 1, the two ends of OpenGL's range.
  float n = std::max(v.nearClip, 1e-4f), fa = std::max(v.farClip, n * 1.001f);
  // The field of view is vertical and in degrees. The clamp keeps the tangent finite and above
  // zero. At 90 degrees f is 1, and an aspect of 2 then scales x by 0.5.
  float f = 1.0f / std::tan(std::clamp(v.fieldOfView, 1.0f, 179.0f) * 0.5f * 3.14159265358979f / 180.0f);
  float a = aspect > 0 ? aspect : 1;
  // Projection rows (y negated so that rows read back come out top first).
  float P[4][4] = {{f / a, 0, 0, 0}, {0, -f, 0, 0}, {0, 0, (fa + n) / (fa - n), -2 * fa * n / (fa - n)}, {0, 0, 1, 0}};
  float V[4][4] = {{r[0][0], r[0][1], r[0][2], t[0]},
                   {r[1][0], r[1][1], r[1][2], t[1]},
                   {r[2][0], r[2][1], r[2][2], t[2]},
                   {0, 0, 0, 1}};
  std::array<float, 16> out{};
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += P[row][k] * V[k][col];
      out[col * 4 + row] = s;
    }
  return out;
}

// ---------------------------------------------------------------------------------------------------------

WorldRenderer::WorldRenderer(std::shared_ptr<GlContext> context) : _context(std::move(context)) {}

// GL names mean something only within their own context, so nothing is deleted unless that context
// can be made current: the same numbers could belong to other objects elsewhere. Without _ready no
// frame has got as far as creating these objects.
WorldRenderer::~WorldRenderer() {
  if (!_context || !_ready || !_context->MakeCurrent()) return;
  for (auto& [k, m] : _meshes) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
  }
  for (auto& [k, t] : _textures)
    if (t.id) glDeleteTextures(1, &t.id);
  for (auto& [k, t] : _targets)
    if (t.id) glDeleteTextures(1, &t.id);
  if (_particleProgram) glDeleteProgram(_particleProgram);
  if (_particleVao) glDeleteVertexArrays(1, &_particleVao);
  if (_particleVbo) glDeleteBuffers(1, &_particleVbo);
  if (_particleIbo) glDeleteBuffers(1, &_particleIbo);
  if (_dot) glDeleteTextures(1, &_dot);
  if (_fbo) glDeleteFramebuffers(1, &_fbo);
  if (_colour) glDeleteRenderbuffers(1, &_colour);
  if (_depth) glDeleteRenderbuffers(1, &_depth);
  if (_program) glDeleteProgram(_program);
}

// Must succeed before any drawing. It leaves the context current and _fbo bound, which the rest of
// the frame relies on. Failures are final: _failed makes later calls return false at once, so the
// error is logged once and not on every frame.
bool WorldRenderer::Prepare(int width, int height) {
  if (_failed || !_context) return false;
  if (!_context->MakeCurrent()) {
    _failed = true;
    Log::Error("3D drawing: cannot make the OpenGL context current (" + _context->Describe() + ")");
    return false;
  }
  // One-time setup, placed here because it needs a current context, which the constructor does not
  // ask for. _ready is set last, once the program and the framebuffer names exist.
  if (!_ready) {
    std::string error;
    _program = BuildGlProgram(VERTEX_SHADER, FRAGMENT_SHADER, &error);
    if (!_program) {
      _failed = true;
      Log::Error("3D drawing: shader: " + error);
      return false;
    }
    _uModel = glGetUniformLocation(_program, "uModel");
    _uViewProj = glGetUniformLocation(_program, "uViewProj");
    _uNormal = glGetUniformLocation(_program, "uNormal");
    _uColour = glGetUniformLocation(_program, "uColour");
    _uTextured = glGetUniformLocation(_program, "uTextured");
    _uUnlit = glGetUniformLocation(_program, "uUnlit");
    _uTex = glGetUniformLocation(_program, "uTex");
    _uLightDir = glGetUniformLocation(_program, "uLightDir");
    _uLightColour = glGetUniformLocation(_program, "uLightColour");
    _uAmbient = glGetUniformLocation(_program, "uAmbient");
    _uEye = glGetUniformLocation(_program, "uEye");
    glGenFramebuffers(1, &_fbo);
    glGenRenderbuffers(1, &_colour);
    glGenRenderbuffers(1, &_depth);
    _ready = true;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
  // Storage is reallocated only when the size changes. The new size is recorded after the
  // completeness check, so _fbWidth and _fbHeight describe a framebuffer that passed it.
  if (width != _fbWidth || height != _fbHeight) {
    glBindRenderbuffer(GL_RENDERBUFFER, _colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, _depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      _failed = true;
      Log::Error("3D drawing: cannot make a " + std::to_string(width) + "x" + std::to_string(height) + " framebuffer");
      return false;
    }
    _fbWidth = width;
    _fbHeight = height;
  }
  return true;
}

// Uploads a mesh the first time it is seen and returns the cached copy afterwards. The cache goes
// by address, so changing the contents of a MeshData after its first draw has no effect on the
// picture.
const WorldRenderer::GpuMesh& WorldRenderer::Upload(const std::shared_ptr<const MeshData>& mesh) {
  auto it = _meshes.find(mesh.get());
  if (it != _meshes.end()) return it->second;
  GpuMesh g;
  // Holding the mesh keeps its address from being reused by another mesh, which would otherwise be
  // drawn with this entry's buffers. It also means that a mesh lives at least as long as the
  // renderer's entry for it.
  g.keep = mesh;
  g.count = static_cast<int>(mesh->indices.size());
  glGenVertexArrays(1, &g.vao);
  // Bound before the buffers because the vertex array records the index buffer binding and, at
  // each glVertexAttribPointer, the vertex buffer bound at that moment. Drawing later needs only
  // the vertex array.
  glBindVertexArray(g.vao);
  glGenBuffers(1, &g.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->vertices.size() * sizeof(MeshVertex)), mesh->vertices.data(),
               GL_STATIC_DRAW);
  glGenBuffers(1, &g.ibo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->indices.size() * sizeof(uint32_t)),
               mesh->indices.data(), GL_STATIC_DRAW);
  const auto stride = static_cast<GLsizei>(sizeof(MeshVertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
  // Unbound so that a later index buffer binding does not end up recorded in this mesh's vertex
  // array.
  glBindVertexArray(0);
  ++_stats.meshUploads;
  return _meshes.emplace(mesh.get(), std::move(g)).first->second;
}

// Loads a picture on first use, keyed by file name; source only appears in the warning. A file
// that cannot be read is stored too, so it is tried, counted and warned about once, and callers
// recognise it by id 0.
const WorldRenderer::Texture& WorldRenderer::TextureFor(const std::string& file, const std::string& source) {
  auto it = _textures.find(file);
  if (it != _textures.end()) return it->second;
  Texture t;
  std::string error;
  SDL_Surface* rgba = LoadPictureSurface(file, &error);
  if (!rgba) {
    ++_stats.textureFailures;
    Log::Warning("3D drawing: cannot read picture " + file + " (" + source + "): " + error);
  } else {
    // Surface rows may be padded (pitch larger than w * 4), so they are copied into a tightly
    // packed buffer, the layout glTexImage2D reads. A single pixel with alpha below 255 marks the
    // whole picture as see-through.
    std::vector<uint8_t> rows(static_cast<size_t>(rgba->w) * rgba->h * 4);
    for (int y = 0; y < rgba->h; ++y) {
      const auto* src = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
      std::memcpy(rows.data() + static_cast<size_t>(y) * rgba->w * 4, src, static_cast<size_t>(rgba->w) * 4);
      for (int x = 0; x < rgba->w; ++x)
        if (src[x * 4 + 3] != 255) t.opaque = false;
    }
    glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rgba->w, rgba->h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    ++_stats.textureUploads;
  }
  if (rgba) SDL_FreeSurface(rgba);
  return _textures.emplace(file, t).first->second;
}

// Returns the GL copy of a render target's pixels, uploading again only when its version has
// changed. Entries are keyed by address but hold the target weakly, so the cache does not keep it
// alive.
const WorldRenderer::TargetTexture& WorldRenderer::TargetFor(const std::shared_ptr<const RenderTexture>& target) {
  TargetTexture& t = _targets[target.get()];
  if (t.id && t.owner.expired()) {  // an old target's entry at a reused address
    glDeleteTextures(1, &t.id);
    t = TargetTexture{};
  }
  // Set on every call, so a fresh entry, or one just reset for a reused address, follows the
  // current target.
  t.owner = target;
  const int w = target->PixelWidth(), h = target->PixelHeight();
  if (t.version == target->Version() && t.id) return t;
  const size_t bytes = static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0)) * 4;
  // glTexImage2D would read past the end of a buffer that is too short. Returning here leaves the
  // entry as it was: an earlier picture stays in use, or id 0 if there was none. The max calls
  // above keep a negative size from turning into a huge size_t.
  if (w <= 0 || h <= 0 || target->Pixels().size() < bytes) return t;
  if (!t.id) {
    glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  } else {
    glBindTexture(GL_TEXTURE_2D, t.id);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // An unchanged size overwrites the existing storage, and only a new size allocates again.
  // Neither path needs mipmaps, as the minifying filter is plain GL_LINEAR.
  if (w != t.width || h != t.height) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, target->Pixels().data());
    t.width = w;
    t.height = h;
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, target->Pixels().data());
  }
  t.version = target->Version();
  ++_stats.targetUploads;
  return t;
}

// Creates the particle program, buffers and default dot the first time there is something to draw;
// a nonzero program marks it as done. Leaves no vertex array bound, so DrawParticles binds its
// own.
bool WorldRenderer::PrepareParticles() {
  if (_particleProgram) return true;
  std::string error;
  _particleProgram = BuildGlProgram(PARTICLE_VERTEX_SHADER, PARTICLE_FRAGMENT_SHADER, &error);
  if (!_particleProgram) {
    Log::Error("3D drawing: particle shader: " + error);
    return false;
  }
  _upViewProj = glGetUniformLocation(_particleProgram, "uViewProj");
  _upTex = glGetUniformLocation(_particleProgram, "uTex");
  glGenVertexArrays(1, &_particleVao);
  glBindVertexArray(_particleVao);
  glGenBuffers(1, &_particleVbo);
  glBindBuffer(GL_ARRAY_BUFFER, _particleVbo);
  glGenBuffers(1, &_particleIbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _particleIbo);
  const auto stride = static_cast<GLsizei>(PARTICLE_FLOATS * sizeof(float));
  // The locations match PARTICLE_VERTEX_SHADER. The buffers are still empty here; DrawParticles
  // fills them later under the same names, so these pointers stay valid.
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(5 * sizeof(float)));
  glBindVertexArray(0);
  constexpr int DOT = 32;
  std::vector<uint8_t> dot = SoftDot(DOT);
  glGenTextures(1, &_dot);
  glBindTexture(GL_TEXTURE_2D, _dot);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, DOT, DOT, 0, GL_RGBA, GL_UNSIGNED_BYTE, dot.data());
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return true;
}

// Builds a square per visible particle in CPU arrays and draws them in as few uploads as the run
// table allows. Expects the framebuffer, depth test, blend function and texture unit 0 that
// DrawOnly has set, and leaves blending on and depth writes off for DrawOnly to reset.
void WorldRenderer::DrawParticles(const WorldView& view, const std::array<float, 16>& viewProj) {
  size_t total = 0;
  // An upper bound, since invisible particles are still counted. The count is capped by the
  // vector's size, here and in the loop below, so neither the sizing nor the reading goes past the
  // stored particles.
  for (const WorldParticles& wp : view.particles)
    if (wp.particles) total += std::min(wp.particles->count, wp.particles->particles.size());
  if (total == 0 || !PrepareParticles()) return;
  // Squares face the camera: their corners lie along the camera's right and up.
  const Vec3 right = view.cameraRotation * Vec3{1, 0, 0}, up = view.cameraRotation * Vec3{0, 1, 0};
  static constexpr float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  static constexpr float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};  // v = 0 is the picture's top row
  // The arrays grow but never shrink here, so steady scenes stop allocating. They must reach full
  // size before the loop, which writes through raw pointers into them.
  if (_particleVertices.size() < total * 4 * PARTICLE_FLOATS) _particleVertices.resize(total * 4 * PARTICLE_FLOATS);
  if (_particleIndices.size() < total * 6) _particleIndices.resize(total * 6);
  // One run of squares per system, so that each can have its own picture.
  struct Run {
    size_t first, count;
    unsigned texture;
  };
  // When all 64 entries are taken the batch is flushed and filling starts again from the front of
  // the arrays, so more than 64 systems simply cost further uploads.
  Run runs[64];
  size_t runCount = 0, drawn = 0;
  // Uploads the filled part of both arrays, then draws each run with its own texture. Indices
  // count from the start of the vertex array, so a run needs only an offset into the index buffer:
  // one starting at square 10 begins at byte 10 * 6 * 4 = 240. glBufferData gives new contents
  // without disturbing draws already issued.
  auto flush = [&] {
    if (runCount == 0) return;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(drawn * 4 * PARTICLE_FLOATS * sizeof(float)),
                 _particleVertices.data(), GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(drawn * 6 * sizeof(uint32_t)), _particleIndices.data(),
                 GL_STREAM_DRAW);
    for (size_t r = 0; r < runCount; ++r) {
      glBindTexture(GL_TEXTURE_2D, runs[r].texture);
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(runs[r].count * 6), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(runs[r].first * 6 * sizeof(uint32_t)));
    }
    _stats.particlesDrawn += static_cast<int64_t>(drawn);
    runCount = 0;
    drawn = 0;
  };
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  glUseProgram(_particleProgram);
  glUniformMatrix4fv(_upViewProj, 1, GL_FALSE, viewProj.data());
  glUniform1i(_upTex, 0);
  glBindVertexArray(_particleVao);
  glBindBuffer(GL_ARRAY_BUFFER, _particleVbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _particleIbo);
  for (const WorldParticles& wp : view.particles) {
    if (!wp.particles) continue;
    unsigned texture = _dot;
    // TextureFor may upload and so change the bound texture in the middle of a batch. That does no
    // harm, as flush binds each run's texture itself. An unreadable picture falls back to the dot.
    if (!wp.texture.empty())
      if (const Texture& t = TextureFor(wp.texture, wp.source); t.id) texture = t.id;
    const auto& m = wp.model;
    const ParticleBuffer& b = *wp.particles;
    const size_t n = std::min(b.count, b.particles.size());
    const size_t first = drawn;
    for (size_t i = 0; i < n; ++i) {
      const Particle& p = b.particles[i];
      const float width = p.size * wp.sizeScale;
      // Skipped particles do not advance drawn, so the squares stay packed without gaps.
      if (p.color.a <= 0 || width <= 0) continue;
      const Vec3 q = p.position;
      // The model matrix moves the centre only; its scale does not reach the square's size, which
      // is p.size * sizeScale in world units. A width of 2 puts the corners 1 unit to either side
      // along right and up.
      const Vec3 centre{m[0] * q.x + m[4] * q.y + m[8] * q.z + m[12], m[1] * q.x + m[5] * q.y + m[9] * q.z + m[13],
                        m[2] * q.x + m[6] * q.y + m[10] * q.z + m[14]};
      float* v = &_particleVertices[drawn * 4 * PARTICLE_FLOATS];
      for (int k = 0; k < 4; ++k, v += PARTICLE_FLOATS) {
        const Vec3 c = centre + right * (corners[k][0] * width) + up * (corners[k][1] * width);
        v[0] = c.x, v[1] = c.y, v[2] = c.z;
        v[3] = uvs[k][0], v[4] = uvs[k][1];
        v[5] = p.color.r, v[6] = p.color.g, v[7] = p.color.b, v[8] = p.color.a;
      }
      // Two triangles share the diagonal from corner 0 to corner 2. The second square has base 4
      // and gets the indices 4, 5, 6, 4, 6, 7.
      const auto base = static_cast<uint32_t>(drawn * 4);
      uint32_t* idx = &_particleIndices[drawn * 6];
      idx[0] = base, idx[1] = base + 1, idx[2] = base + 2, idx[3] = base, idx[4] = base + 2, idx[5] = base + 3;
      ++drawn;
    }
    // A system with nothing visible adds no run. Flushing as soon as the table is full guarantees
    // a free entry for the next system.
    if (drawn > first) runs[runCount++] = Run{first, drawn - first, texture};
    if (runCount == std::size(runs)) flush();
  }
  flush();
  glBindVertexArray(0);
}

// Draws one frame into the framebuffer and leaves it there, without reading it back. Returns false
// when the size is not positive or Prepare fails. The size is tested first, so an empty view never
// reaches Prepare and cannot set its lasting failure flag.
bool WorldRenderer::DrawOnly(const WorldView& view, int width, int height) {
  if (width <= 0 || height <= 0 || !Prepare(width, height)) return false;
  ++_stats.frames;
  // TargetFor notices a dead target only when its address is used again, so every 60th frame the
  // textures of all expired targets are released here.
  if (_stats.frames % 60 == 0)
    for (auto it = _targets.begin(); it != _targets.end();) {
      if (!it->second.owner.expired()) {
        ++it;
        continue;
      }
      if (it->second.id) glDeleteTextures(1, &it->second.id);
      it = _targets.erase(it);
    }
  glViewport(0, 0, width, height);
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // glClear obeys the depth mask, so depth writes have to be on before the clear or the old depth
  // would remain.
  glDepthMask(GL_TRUE);
  const Color& bg = view.background;
  glClearColor(bg.r, bg.g, bg.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glUseProgram(_program);
  auto vp = WorldViewProjection(view, static_cast<float>(width) / static_cast<float>(height));
  glUniformMatrix4fv(_uViewProj, 1, GL_FALSE, vp.data());
  // A direction too short to normalize is replaced by light shining straight down.
  Vec3 l = view.lightDirection.Length() > 1e-6f ? view.lightDirection.Normalized() : Vec3{0, -1, 0};
  glUniform3f(_uLightDir, l.x, l.y, l.z);
  glUniform3f(_uLightColour, view.lightColor.r, view.lightColor.g, view.lightColor.b);
  glUniform3f(_uAmbient, view.ambient.r, view.ambient.g, view.ambient.b);
  glUniform3f(_uEye, view.cameraPosition.x, view.cameraPosition.y, view.cameraPosition.z);
  glUniform1i(_uTex, 0);
  // Uploads during the passes bind their textures too, so unit 0 is made active before the first
  // TargetFor or TextureFor call.
  glActiveTexture(GL_TEXTURE0);
  // Opaque meshes first with depth writes, then see-through ones (in scene order) blended over them.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
  // Both passes walk the whole list, and each mesh is drawn in just one of them. See-through
  // meshes still test depth, so nearer opaque ones hide them, but they write none and so do not
  // hide each other. The separate alpha factors (zero, one) keep the alpha already in the
  // framebuffer.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0) glDisable(GL_BLEND);
    else glEnable(GL_BLEND);
    glDepthMask(pass == 0 ? GL_TRUE : GL_FALSE);
    for (const WorldMesh& m : view.meshes) {
      if (!m.mesh) continue;
      unsigned texId = 0;
      bool opaque = true;
      if (m.target) {
        // A render target takes precedence over a picture file. This lookup runs in both passes,
        // the second normally finding the texture already up to date.
        texId = TargetFor(m.target).id;
        opaque = m.target->IsOpaque();
      } else if (!m.texture.empty()) {
        const Texture& t = TextureFor(m.texture, m.source);
        texId = t.id;
        opaque = t.opaque;
      }
      // Without a texture the picture's alpha plays no part, so the mesh's colour alone decides
      // the pass.
      if (!texId) opaque = true;
      bool seeThrough = m.color.a < 1 || !opaque;
      if (seeThrough != (pass == 1)) continue;
      // Comes after the pass test, so a mesh is uploaded in the pass that draws it.
      const GpuMesh& g = Upload(m.mesh);
      float normal[9];
      NormalMatrix(m.model, normal);
      glUniformMatrix4fv(_uModel, 1, GL_FALSE, m.model.data());
      glUniformMatrix3fv(_uNormal, 1, GL_FALSE, normal);
      glUniform4f(_uColour, m.color.r, m.color.g, m.color.b, m.color.a);
      glUniform1i(_uTextured, texId ? 1 : 0);
      // A screen (a render target's picture) gives its own light: shown as drawn, whatever lights the room.
      glUniform1i(_uUnlit, m.target && texId ? 1 : 0);
      if (texId) glBindTexture(GL_TEXTURE_2D, texId);
      glBindVertexArray(g.vao);
      glDrawElements(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr);
      ++_stats.meshesDrawn;
    }
  }
  glBindVertexArray(0);
  // Particles over both passes: hidden behind what is nearer, blended, writing no depth of their own.
  DrawParticles(view, vp);
  // Undoes the state left by the second pass and DrawParticles.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  // Waits until the GPU has finished, so the picture is complete when the call returns.
  glFinish();
  return true;
}

// Returns width * height RGBA pixels, or null if nothing was drawn. The buffer belongs to the
// renderer and the next successful Draw overwrites it, so copy what must last.
const std::vector<uint8_t>* WorldRenderer::Draw(const WorldView& view, int width, int height) {
  if (!DrawOnly(view, width, height)) return nullptr;
  _pixels.resize(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // OpenGL reads the bottom row first, but WorldViewProjection negates y, so the first row in the
  // buffer is the top of the picture and no flip is needed.
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, _pixels.data());
  return &_pixels;
}

}  // namespace zr
