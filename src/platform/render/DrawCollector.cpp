// Turns the loaded scenes into a draw list: root canvases in sort order (equal orders in hierarchy order),
// inside each canvas every active object in hierarchy pre-order (later siblings and children over earlier
// ones), each enabled graphic as one command. Slider and input-field visuals are the images and texts their
// widgets drive, so they come out here like any other graphic. A scroll view's viewport clips what is inside it.
#include <algorithm>
#include <cmath>
#include <set>

#include "platform/fx/ParticleSystem.h"
#include "platform/render/DrawList.h"
#include "platform/render/LanguageFonts.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Assets.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Input.h"
#include "platform/ui/Widgets.h"
#include "platform/world/Mesh.h"
#include "platform/world/World.h"

namespace zr {

namespace {

// Turning `rect` by `rotation` about `pivot` gives the on-screen shape. `pivot` is a fraction of
// the rectangle's size, so (0.5, 0.5) is its centre.
struct Placement {
  Rect rect;       // unrotated, in screen pixels
  float rotation;  // degrees, counter-clockwise
  Vec2 pivot;
  float scaleY;    // vertical world scale (text sizes)
};

// Measures the transform by sending three corners of its local rectangle to world space. The
// lengths of the two edges become width and height, so parent scaling is already included and
// neither can be negative.
Placement Place(const Transform& t) {
  Rect r = t.GetRect();
  Vec3 a = t.TransformPoint({r.x, r.y, 0});
  Vec3 b = t.TransformPoint({r.x + r.width, r.y, 0});
  Vec3 c = t.TransformPoint({r.x, r.y + r.height, 0});
  Vec2 right = (b - a).XY(), up = (c - a).XY();
  float w = right.Length(), h = up.Length();
  Placement p;
  p.pivot = t.Pivot();
  // An edge of almost no length has no usable direction, so such a rectangle counts as unrotated.
  p.rotation = w > 1e-6f ? std::atan2(right.y, right.x) * RAD_TO_DEG : 0;
  // Rounding in the transforms can leave a tiny angle on an upright rectangle; it is snapped to
  // exactly 0.
  if (std::fabs(p.rotation) < 1e-4f) p.rotation = 0;
  Vec3 pivotWorld = t.TransformPoint({r.x + p.pivot.x * r.width, r.y + p.pivot.y * r.height, 0});
  // The pivot is the one point that rotation leaves in place, so the unrotated rectangle is laid
  // out around it. With the pivot (0.5, 0.5) at world (100, 50) and a size of 40 by 20, the corner
  // is (80, 40).
  p.rect = Rect{pivotWorld.x - p.pivot.x * w, pivotWorld.y - p.pivot.y * h, w, h};
  p.scaleY = std::fabs(t.LossyScale().y);
  return p;
}

Rect Intersect(const Rect& a, const Rect& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  return Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// Splits one anchor into two independent settings, one switch for each. An anchor not listed in a
// switch falls to right or bottom, so a new enum value would land there silently.
void Align(TextAnchor a, DrawCommand& cmd) {
  switch (a) {
    case TextAnchor::UpperLeft: case TextAnchor::MiddleLeft: case TextAnchor::LowerLeft:
      cmd.hAlign = HorizontalAlign::Left; break;
    case TextAnchor::UpperCenter: case TextAnchor::MiddleCenter: case TextAnchor::LowerCenter:
      cmd.hAlign = HorizontalAlign::Center; break;
    default: cmd.hAlign = HorizontalAlign::Right; break;
  }
  switch (a) {
    case TextAnchor::UpperLeft: case TextAnchor::UpperCenter: case TextAnchor::UpperRight:
      cmd.vAlign = VerticalAlign::Top; break;
    case TextAnchor::MiddleLeft: case TextAnchor::MiddleCenter: case TextAnchor::MiddleRight:
      cmd.vAlign = VerticalAlign::Middle; break;
    default: cmd.vAlign = VerticalAlign::Bottom; break;
  }
}

// Walks one canvas at a time and appends to the caller's list, which it holds by reference and
// which must outlive it. The clip travels down the recursion as an argument; the set of viewports
// is kept between canvases.
class Collector {
 public:
  // `languageFace`: the face of the current language, for texts that name no font (null: the default font).
  Collector(DrawList& list, const AssetStore* assets, const FontFace* languageFace)
      : _list(list), _assets(assets), _languageFace(languageFace) {}

  void Canvas(SceneObject* root) { Walk(root, false, Rect{}); }

 private:
  DrawList& _list;
  const AssetStore* _assets;
  const FontFace* _languageFace;
  // Filled when the walk meets a ScrollRect and looked up when it reaches the viewport object.
  // This works only if the viewport is visited no earlier than its ScrollRect, as with the same
  // object or a descendant. The pointers are compared, never followed.
  std::set<const SceneObject*> _viewports;

  // Without an asset store the path is passed on unchanged; an empty path stays empty in both
  // cases.
  std::string Resolve(const std::string& path) const {
    if (path.empty()) return "";
    return _assets ? _assets->FullPath(path) : path;
  }

  // Sets the fields that every kind of command shares. `clip` has meaning only when `clipped` is
  // true.
  void Finish(DrawCommand& cmd, const Placement& p, const SceneObject* o, bool clipped, const Rect& clip) {
    cmd.rotation = p.rotation;
    cmd.pivot = p.pivot;
    cmd.clipped = clipped;
    cmd.clip = clip;
    cmd.source = o->Path();
  }

  // The placement is worked out at most once per object, when the first visible graphic or
  // particle system needs it, and then shared by the rest.
  void Emit(SceneObject* o, bool clipped, const Rect& clip) {
    const Transform& t = o->GetTransform();
    bool placed = false;
    Placement p{};
    for (const auto& c : o->Components()) {
      if (c->IsGone() || !c->Enabled()) continue;
      auto* g = dynamic_cast<Graphic*>(c.get());
      if (!g) continue;
      Color color = g->GetColor();
      if (color.a <= 0) continue;
      if (!placed) {
        p = Place(t);
        placed = true;
      }
      // Texts are handled before the size test below, so a text in a rectangle of zero width or
      // height still gives a command.
      if (auto* text = dynamic_cast<Text*>(g)) {
        if (text->GetText().empty() || text->FontSize() <= 0) continue;
        // Font size follows the vertical world scale: size 20 under a scale of 1.5 is drawn at 30.
        // The returned reference is used only until this command is finished, before another one
        // is added.
        auto& cmd = _list.Text(p.rect, text->GetText(), text->FontSize() * p.scaleY, color);
        Align(text->Alignment(), cmd);
        // The text's own font wins, then the face of the current language; with neither, the
        // command names no font here.
        if (const FontAsset* f = text->GetFont()) {
          cmd.path = f->path;
          cmd.file = Resolve(f->path);
        } else if (_languageFace) {
          cmd.file = _languageFace->file;
          cmd.faceIndex = _languageFace->index;
        }
        Finish(cmd, p, o, clipped, clip);
      } else if (p.rect.width > 0 && p.rect.height > 0) {
        const AssetBase* picture = nullptr;
        std::shared_ptr<const RenderTexture> target;
        if (auto* image = dynamic_cast<Image*>(g)) {
          picture = image->GetSprite();
          if (image->GetSprite()) target = image->GetSprite()->renderTarget;
        } else if (auto* raw = dynamic_cast<RawImage*>(g)) {
          picture = raw->GetTexture();
          // The cast gives null for an ordinary texture, which then takes the path branch below.
          target = std::dynamic_pointer_cast<const RenderTexture>(raw->TextureRef().Shared());
        }
        // A graphic without a picture shows as a plain rectangle of its colour; a render target shows what was
        // last drawn into it (nothing while it holds no pixels).
        if (target) {
          if (target->PixelWidth() > 0 && target->PixelHeight() > 0) {
            auto& cmd = _list.Picture(p.rect, picture->path, "", color);
            cmd.target = std::move(target);
            Finish(cmd, p, o, clipped, clip);
          }
        } else if (picture && !picture->path.empty()) {
          auto& cmd = _list.Picture(p.rect, picture->path, Resolve(picture->path), color);
          Finish(cmd, p, o, clipped, clip);
        } else {
          auto& cmd = _list.Fill(p.rect, color);
          Finish(cmd, p, o, clipped, clip);
        }
      }
    }
    // Particles are added after the object's graphics and before its children are walked, so they
    // lie over the former and under the latter.
    for (auto* ps : o->GetComponents<ParticleSystem>()) {
      if (ps->IsGone() || !ps->Enabled() || ps->Buffer().count == 0) continue;
      if (!placed) {
        p = Place(t);
        placed = true;
      }
      DrawCommand cmd;
      cmd.kind = DrawKind::Particles;
      // Subtracting the transformed origin leaves only rotation and scale in the axes. An object
      // scaled by 2 and turned by 90 degrees gets axisX (0, 2) and sizeScale 2.
      Vec3 origin = t.TransformPoint({0, 0, 0});
      cmd.origin = origin.XY();
      cmd.axisX = (t.TransformPoint({1, 0, 0}) - origin).XY();
      cmd.axisY = (t.TransformPoint({0, 1, 0}) - origin).XY();
      cmd.sizeScale = cmd.axisX.Length();
      cmd.particles = ps->BufferShared();
      if (const Sprite* picture = ps->Picture(); picture && !picture->path.empty()) {
        cmd.path = picture->path;
        cmd.file = Resolve(picture->path);
      }
      Finish(cmd, p, o, clipped, clip);
      _list.commands.push_back(std::move(cmd));
    }
  }

  // Returning early skips the whole subtree. `clip` is passed by value, so narrowing it for one
  // viewport doesn't affect that object's siblings.
  void Walk(SceneObject* o, bool clipped, Rect clip) {
    if (o->IsGone() || !o->ActiveSelf()) return;
    // A disabled canvas hides everything below it.
    if (auto* canvas = o->GetComponent<zr::Canvas>(); canvas && !canvas->Enabled()) return;
    // Viewports are registered before the lookup below, so a ScrollRect that names its own object
    // as viewport also clips.
    for (auto* sr : o->GetComponents<ScrollRect>())
      if (SceneObject* vp = sr->Viewport()) _viewports.insert(vp);
    if (_viewports.count(o)) {
      Rect r = o->GetTransform().WorldRect();
      // Nested viewports narrow each other: an outer span of 0..100 and an inner one of 50..150
      // leave 50..100.
      clip = clipped ? Intersect(clip, r) : r;
      clipped = true;
    }
    // Nothing inside an empty clip can show, so neither this object nor its descendants are
    // visited.
    if (clipped && (clip.width <= 0 || clip.height <= 0)) return;
    Emit(o, clipped, clip);
    for (const auto& child : o->Children()) Walk(child.get(), clipped, clip);
  }
};

// Collects the topmost canvas on each branch together with its sort order. The search stops there,
// so the sort order of a nested canvas is not read.
void FindRootCanvases(SceneObject* o, std::vector<std::pair<int, SceneObject*>>& out) {
  if (o->IsGone() || !o->ActiveSelf()) return;
  if (auto* canvas = o->GetComponent<Canvas>()) {
    // Returning without descending keeps enabled canvases below a disabled one from being taken as
    // roots.
    if (!canvas->Enabled()) return;
    out.emplace_back(canvas->SortOrder(), o);
    return;  // canvases below it are drawn as part of it
  }
  for (const auto& child : o->Children()) FindRootCanvases(child.get(), out);
}

// Prefers an active camera tagged MainCamera and falls back to the first active one of any tag.
// Returns null when there is none.
Camera* ViewCamera(Engine& engine) {
  for (SceneObject* o : engine.FindAllWithTag("MainCamera"))
    if (auto* c = o->GetComponent<Camera>(); c && c->IsActiveAndEnabled()) return c;
  for (Camera* c : engine.FindAllLive<Camera>())
    if (c->IsActiveAndEnabled()) return c;
  return nullptr;
}

// Builds the matrix column by column: the three scaled axes, then the position. An unrotated,
// unscaled object at (5, 0, 0) with `scale` 2 on each axis gives 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2,
// 0, 5, 0, 0, 1.
std::array<float, 16> ModelMatrix(const Transform& t, Vec3 scale) {
  Vec3 o = t.TransformPoint({0, 0, 0});
  Vec3 x = t.TransformPoint({scale.x, 0, 0}) - o;
  Vec3 y = t.TransformPoint({0, scale.y, 0}) - o;
  Vec3 z = t.TransformPoint({0, 0, scale.z}) - o;
  return {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, o.x, o.y, o.z, 1};
}

void CollectWorld(Engine& engine, DrawList& list, const AssetStore* assets) {
  Camera* cam = ViewCamera(engine);
  // Without a camera the world view keeps its default state and no mesh or world particle is
  // collected.
  if (!cam) return;
  WorldView& w = list.world;
  w.present = true;
  const Transform& ct = cam->Owner()->GetTransform();
  w.cameraPosition = ct.Position();
  w.cameraRotation = ct.Rotation();
  w.fieldOfView = cam->FieldOfView();
  w.nearClip = cam->NearClip();
  w.farClip = cam->FarClip();
  // A camera background with zero alpha means it has none of its own, so the list's background is
  // used.
  w.background = cam->BackgroundColor().a > 0 ? cam->BackgroundColor() : list.background;
  w.lightDirection = Light::DEFAULT_DIRECTION;
  w.lightColor = Light::DEFAULT_COLOUR;
  w.ambient = Light::DEFAULT_AMBIENT;
  // The first active light replaces all three defaults and ends the search; further lights have no
  // effect.
  for (Light* l : engine.FindAllLive<Light>()) {
    if (!l->IsActiveAndEnabled()) continue;
    w.lightDirection = l->Direction();
    w.lightColor = l->GetColour();
    w.ambient = l->Ambient();
    break;
  }
  for (MeshComponent* m : engine.FindAllLive<MeshComponent>()) {
    if (!m->IsActiveAndEnabled() || m->GetColour().a <= 0) continue;
    auto mesh = m->Geometry();
    if (!mesh || mesh->indices.empty()) continue;
    WorldMesh wm;
    if (auto target = std::dynamic_pointer_cast<const RenderTexture>(m->TextureRef().Shared())) {
      // Like a raw image: nothing is shown while the target holds no picture.
      if (target->PixelWidth() <= 0 || target->PixelHeight() <= 0) continue;
      wm.target = std::move(target);
    } else {
      std::string tex = m->TexturePath();
      if (!tex.empty()) wm.texture = assets ? assets->FullPath(tex) : tex;
    }
    wm.mesh = std::move(mesh);
    wm.model = ModelMatrix(m->Owner()->GetTransform(), m->GeometryScale());
    wm.color = m->GetColour();
    wm.source = m->Owner()->Path();
    w.meshes.push_back(std::move(wm));
  }
  // Particle systems of the world: on plain (not rectangle) objects outside every canvas. Those under a canvas
  // are drawn with the interface.
  for (ParticleSystem* ps : engine.FindAllLive<ParticleSystem>()) {
    if (!ps->IsActiveAndEnabled() || ps->Buffer().count == 0) continue;
    const SceneObject* o = ps->Owner();
    if (o->GetTransform().IsRect() || o->FindInAncestors<Canvas>(true)) continue;
    const Transform& t = o->GetTransform();
    WorldParticles wp;
    wp.particles = ps->BufferShared();
    wp.model = ModelMatrix(t, Vec3::One());
    Vec3 s = t.LossyScale();
    // Particles take one size factor, so the three axis scales are averaged: (1, 2, 3) gives 2.
    // Taking absolute values keeps mirrored axes from cancelling the others.
    wp.sizeScale = (std::fabs(s.x) + std::fabs(s.y) + std::fabs(s.z)) / 3;
    if (const Sprite* picture = ps->Picture(); picture && !picture->path.empty())
      wp.texture = assets ? assets->FullPath(picture->path) : picture->path;
    wp.source = o->Path();
    w.particles.push_back(std::move(wp));
  }
  // Nothing to draw: no mesh, no particle and no background of the camera's own (a camera behind a 2D screen).
  if (w.meshes.empty() && w.particles.empty() && cam->BackgroundColor().a <= 0) w = WorldView{};
}

}  // namespace

// Gathers the root canvases of all loaded scenes, sorts them, and fills the world view and the
// interface commands separately. Without a ScreenInfo service the list keeps its default size.
DrawList CollectDrawList(Engine& engine) {
  DrawList list;
  if (const ScreenInfo* screen = engine.FindService<ScreenInfo>()) {
    list.width = screen->width;
    list.height = screen->height;
  }
  std::vector<std::pair<int, SceneObject*>> canvases;
  for (Scene* scene : engine.Scenes().LoadedScenes())
    for (const auto& root : scene->Roots()) FindRootCanvases(root.get(), canvases);
  // Only the sort order is compared, and the stable sort keeps equal ones as found: A with 1, B
  // with 0 and C with 1 come out as B, A, C.
  std::stable_sort(canvases.begin(), canvases.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  CollectWorld(engine, list, engine.FindService<AssetStore>());
  LanguageFonts* fonts = engine.FindService<LanguageFonts>();
  Collector collector(list, engine.FindService<AssetStore>(), fonts ? fonts->For(Device(engine).Language()) : nullptr);
  for (auto& [order, object] : canvases) collector.Canvas(object);
  return list;
}

}  // namespace zr
