#pragma once
// What is on screen in one frame, as plain drawing commands in screen pixels (origin bottom-left, y up).
// The collector walks the active scenes and turns canvases and widgets into commands; backends (a window,
// an offscreen picture, none) only ever see this list. Game code never draws.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace zr {

class Engine;
struct MeshData;
struct RenderTexture;
struct ParticleBuffer;

// Picture: a file, or (target set) the pixels of a render target. Particles: every live particle of a buffer.
enum class DrawKind { Fill, Picture, Text, Particles };

enum class HorizontalAlign { Left, Center, Right };
enum class VerticalAlign { Top, Middle, Bottom };

struct DrawCommand {
  DrawKind kind = DrawKind::Fill;
  Rect rect;                   // screen pixels, lower-left corner and size
  float rotation = 0;          // degrees, counter-clockwise about the rectangle's pivot
  Vec2 pivot{0.5f, 0.5f};      // normalised within rect
  Color color = Color::White();  // fill colour, or the tint of a picture or text (alpha included)
  // Picture: the asset path relative to the game folder, and the file it resolves to.
  // Text: the font's asset path ("" = the default font) and its file ("" = the default font).
  std::string path;
  std::string file;
  // Text only.
  int faceIndex = 0;           // the face within the font file (collections hold several)
  std::string text;
  float fontSize = 14;         // screen pixels
  HorizontalAlign hAlign = HorizontalAlign::Left;
  VerticalAlign vAlign = VerticalAlign::Top;
  bool wrap = true;            // wrap lines at the rectangle's width
  // Picture of a render target (path is the target's data file, file is empty).
  std::shared_ptr<const RenderTexture> target;
  // Particles: a particle at local (x, y) with size s is drawn centred on origin + x * axisX + y * axisY, s * sizeScale
  // pixels wide, in its own colour times `color`. `file` is the particle picture ("" = a soft round dot).
  std::shared_ptr<const ParticleBuffer> particles;
  Vec2 origin;
  Vec2 axisX{1, 0};
  Vec2 axisY{0, 1};
  float sizeScale = 1;
  // Clipping rectangle in screen pixels (scroll view viewports).
  bool clipped = false;
  Rect clip;
  // The object the command came from (for diagnostics and tests), "Canvas/Panel/Door".
  std::string source;
};

// One mesh of the 3D world: its geometry, where it is and how it looks.
struct WorldMesh {
  std::shared_ptr<const MeshData> mesh;
  std::array<float, 16> model{};  // geometry -> world, column-major
  Color color = Color::White();
  std::string texture;            // picture file ("" = none)
  // A render target as the mesh's picture (a video player's): what was last drawn into it (texture is then "").
  std::shared_ptr<const RenderTexture> target;
  std::string source;             // object path
};

// The live particles of one particle system in the 3D world, drawn as camera-facing squares: a particle at local
// position p is centred on model * p and is size * sizeScale world units across, in its own colour.
struct WorldParticles {
  std::shared_ptr<const ParticleBuffer> particles;
  std::array<float, 16> model{};  // the system's local space -> world, column-major
  float sizeScale = 1;
  std::string texture;            // particle picture file ("" = a soft round dot)
  std::string source;             // object path
};

// The 3D world seen through the scene's camera, drawn under the user-interface commands.
struct WorldView {
  bool present = false;  // a camera is active and there is something to draw (a mesh or its background)
  Vec3 cameraPosition;
  Quat cameraRotation;
  float fieldOfView = 60;  // vertical, degrees
  float nearClip = 0.3f, farClip = 1000;
  Color background = Color::Black();
  Vec3 lightDirection;  // the way the light travels
  Color lightColor = Color::White();
  Color ambient = Color::Black();
  std::vector<WorldMesh> meshes;
  std::vector<WorldParticles> particles;  // drawn after the meshes, depth-tested against them, blended
};

struct DrawList {
  int width = 1080;   // screen size the commands are laid out for
  int height = 1920;
  Color background = Color::Black();
  WorldView world;  // drawn over the background and under the commands
  std::vector<DrawCommand> commands;

  DrawCommand& Fill(Rect r, Color c) {
    DrawCommand cmd;
    cmd.kind = DrawKind::Fill;
    cmd.rect = r;
    cmd.color = c;
    commands.push_back(std::move(cmd));
    return commands.back();
  }
  DrawCommand& Picture(Rect r, std::string path, std::string file, Color tint = Color::White()) {
    DrawCommand cmd;
    cmd.kind = DrawKind::Picture;
    cmd.rect = r;
    cmd.color = tint;
    cmd.path = std::move(path);
    cmd.file = std::move(file);
    commands.push_back(std::move(cmd));
    return commands.back();
  }
  DrawCommand& Text(Rect r, std::string text, float fontSize, Color c, HorizontalAlign h = HorizontalAlign::Left,
                    VerticalAlign v = VerticalAlign::Top) {
    DrawCommand cmd;
    cmd.kind = DrawKind::Text;
    cmd.rect = r;
    cmd.text = std::move(text);
    cmd.fontSize = fontSize;
    cmd.color = c;
    cmd.hAlign = h;
    cmd.vAlign = v;
    commands.push_back(std::move(cmd));
    return commands.back();
  }
};

// The draw list of the loaded scenes (active scene, then the persistent one): canvases in sort order, then
// hierarchy order inside each canvas; only active objects and enabled widgets; fully transparent items are
// dropped. The screen size is the engine's ScreenInfo. The 3D world is seen through the main camera (the
// active camera tagged "MainCamera", else the first active camera); without a camera there is no 3D world.
// It holds every enabled mesh on an active object, in scene order (a mesh whose picture is a render target that
// holds no pixels yet is left out), every playing or still visible particle system on an active object outside
// the canvases, and the first active Light (a default light when there is none). A camera with no mesh or
// particle to show and no background colour of its own draws nothing.
DrawList CollectDrawList(Engine& engine);

}  // namespace zr
