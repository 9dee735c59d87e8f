// The 3D world drawn offscreen through the headless OpenGL context, read back under the interface.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/fx/ParticleSystem.h"
#include "platform/render/Offscreen.h"
#include "platform/render/RenderTestSupport.h"
#include "platform/render/WorldRenderer.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Assets.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Input.h"
#include "platform/video/VideoPlayer.h"
#include "platform/world/Mesh.h"
#include "platform/world/World.h"
#include "support/ModelFiles.h"
#include "support/TestClip.h"

namespace zr {
namespace {

using render_test::NearColor;
using render_test::TempDir;

constexpr Color RED{1, 0, 0, 1};
constexpr Color BLUE{0, 0, 1, 1};
constexpr Color GREEN{0, 1, 0, 1};
constexpr Color WHITE{1, 1, 1, 1};
constexpr Color BLACK{0, 0, 0, 1};
constexpr int W = 200, H = 300;

struct WorldRenderTest : ::testing::Test {
  Engine engine;
  TempDir dir;
  std::shared_ptr<AssetStore> assets = std::make_shared<AssetStore>(dir.Path().string());
  Camera* camera = nullptr;

  void SetUp() override {
    engine.Scenes().CreateEmptySceneNow("Test");
    engine.Service<ScreenInfo>() = ScreenInfo{W, H, 300};
    engine.SetService(assets);
    SceneObject* cam = engine.CreateObject("Camera");
    cam->SetTag("MainCamera");
    camera = cam->AddComponent<Camera>();
  }
  // Unlit colours: full ambient, no directional light.
  void FlatLight() {
    engine.CreateObject("Light")->AddComponent<Light>()->Set({0, -1, 0}, BLACK, WHITE);
  }
  MeshShape* Shape(const std::string& name, MeshShapeKind kind, Vec3 pos, Vec3 size, Color c) {
    SceneObject* o = engine.CreateObject(name);
    o->GetTransform().SetPosition(pos);
    auto* m = o->AddComponent<MeshShape>();
    m->SetShape(kind);
    m->SetSize(size);
    m->SetColour(c);
    return m;
  }
  // A 2x2 picture: top row red, green; bottom row blue, white.
  Asset<TextureAsset> FourColourPicture() {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2, 2, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return {};
    auto* px = static_cast<Uint32*>(s->pixels);
    const int stride = s->pitch / 4;
    px[0] = SDL_MapRGBA(s->format, 255, 0, 0, 255);
    px[1] = SDL_MapRGBA(s->format, 0, 255, 0, 255);
    px[stride] = SDL_MapRGBA(s->format, 0, 0, 255, 255);
    px[stride + 1] = SDL_MapRGBA(s->format, 255, 255, 255, 255);
    int saved = IMG_SavePNG(s, dir.File("four.png").c_str());
    SDL_FreeSurface(s);
    if (saved != 0) return {};
    auto tex = assets->Load<TextureAsset>("four.png");
    return tex ? Asset<TextureAsset>(tex.Value()) : Asset<TextureAsset>();
  }
  // A particle system holding one still particle at its object's origin, `size` local units across.
  ParticleSystem* OneParticle(const std::string& name, Vec3 pos, Color c, float size, Vec3 scale = Vec3::One()) {
    SceneObject* o = engine.CreateObject(name);
    o->GetTransform().SetPosition(pos);
    o->GetTransform().SetLocalScale(scale);
    auto* ps = o->AddComponent<ParticleSystem>();
    ps->SetRate(0);
    ps->SetStartSpeed(0);
    ps->SetLifetime(100);
    ps->SetStartSize(size);
    ps->SetStartColor(c);
    ps->Emit(1);
    return ps;
  }
  std::unique_ptr<OffscreenTarget> Draw(const DrawList& list) {
    auto t = OffscreenTarget::Create(list.width, list.height);
    EXPECT_TRUE(t.Ok());
    if (!t) return nullptr;
    t.Value()->Render(list);
    EXPECT_NE(t.Value()->World(), nullptr) << "no headless OpenGL context";
    return std::move(t.Value());
  }
};

// The red box (front face at z = 4.5, half a unit across) covers about 29 pixels either side of the centre.
TEST_F(WorldRenderTest, RedBoxInFrontOfBlueWallWhicheverIsDrawnFirst) {
  FlatLight();
  for (bool wallFirst : {true, false}) {
    SCOPED_TRACE(wallFirst ? "wall first" : "box first");
    std::vector<SceneObject*> made;
    if (wallFirst) made.push_back(Shape("Wall", MeshShapeKind::Box, {0, 0, 10}, {20, 20, 0.2f}, BLUE)->Owner());
    made.push_back(Shape("Box", MeshShapeKind::Box, {0, 0, 5}, {1, 1, 1}, RED)->Owner());
    if (!wallFirst) made.push_back(Shape("Wall", MeshShapeKind::Box, {0, 0, 10}, {20, 20, 0.2f}, BLUE)->Owner());
    DrawList list = CollectDrawList(engine);
    ASSERT_TRUE(list.world.present);
    ASSERT_EQ(list.world.meshes.size(), 2u);
    auto t = Draw(list);
    ASSERT_TRUE(t && t->World());
    for (auto [x, y] : {std::pair{100, 150}, {80, 130}, {120, 170}, {100, 172}})
      EXPECT_TRUE(NearColor(t->PixelAt(x, y), RED)) << x << "," << y;
    for (auto [x, y] : {std::pair{5, 5}, {195, 295}, {100, 190}, {60, 150}, {140, 150}})
      EXPECT_TRUE(NearColor(t->PixelAt(x, y), BLUE)) << x << "," << y;
    for (SceneObject* o : made) engine.Destroy(o);
    engine.FlushDestroyed();
  }
}

TEST_F(WorldRenderTest, WhatTheCameraShowsAtAScreenPointIsWhatItsRayFromThatPointHits) {
  FlatLight();
  camera->Owner()->GetTransform().SetPosition({1, 2, -3});
  camera->Owner()->GetTransform().SetEulerAngles({10, 30, 5});
  camera->SetFieldOfView(40);
  struct Case {
    Vec2 at;
    Color colour;
  } cases[] = {{{100, 150}, RED}, {{40, 250}, GREEN}, {{170, 60}, BLUE}};
  for (const auto& c : cases) {
    Ray ray = camera->RayFromScreenPoint(c.at);
    Shape("Marker", MeshShapeKind::Sphere, ray.At(6), {0.3f, 0.3f, 0.3f}, c.colour);
  }
  auto t = Draw(CollectDrawList(engine));
  ASSERT_TRUE(t && t->World());
  for (const auto& c : cases)
    EXPECT_TRUE(NearColor(t->PixelAt(static_cast<int>(c.at.x), static_cast<int>(c.at.y)), c.colour)) << c.at.x << "," << c.at.y;
}

TEST_F(WorldRenderTest, FacesAreShadedByTheSceneLightOrTheDefaultOne) {
  // Below the camera: the box's top face shows on rows 46..76, its front face below row 46.
  Shape("Box", MeshShapeKind::Box, {0, -1.5f, 3}, {1, 1, 1}, WHITE);
  // Default: ambient 0.35 + 0.8 x the cosine between the face's normal and the way back to the light.
  const float len = std::sqrt(0.3f * 0.3f + 1 + 0.6f * 0.6f);
  const float front = 0.35f + 0.8f * 0.6f / len, top = std::min(1.0f, 0.35f + 0.8f * 1.0f / len);
  struct Case {
    const char* what;
    bool light;
    Color wantFront, wantTop;
  } cases[] = {
      {"default light", false, {front, front, front, 1}, {top, top, top, 1}},
      // Green light travelling away from the camera (straight onto the front faces), a red ambient.
      {"scene light", true, {0.2f, 1, 0, 1}, {0.2f, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.light) engine.CreateObject("Light")->AddComponent<Light>()->Set({0, 0, 1}, GREEN, Color{0.2f, 0, 0, 1});
    auto t = Draw(CollectDrawList(engine));
    ASSERT_TRUE(t && t->World());
    EXPECT_TRUE(NearColor(t->PixelAt(100, 20), c.wantFront, 0.02f));
    EXPECT_TRUE(NearColor(t->PixelAt(100, 61), c.wantTop, 0.02f));
  }
}

TEST_F(WorldRenderTest, TexturedQuadShowsItsPictureUprightAndTinted) {
  FlatLight();
  auto tex = FourColourPicture();
  ASSERT_TRUE(tex);

  // A quad 2 units across, 4 units away: its texel centres land 0.5 units left/right/up/down of the axis.
  MeshShape* quad = Shape("Poster", MeshShapeKind::Quad, {0, 0, 4}, {2, 2, 1}, WHITE);
  quad->SetTexture(tex);
  // 0.5 units at 4 units is 0.125 x 1.732 = 0.2165 of the half height (150 px): 32 px from the centre.
  struct Case {
    int x, y;
    Color want;
  } cases[] = {{68, 182, RED}, {132, 182, GREEN}, {68, 118, BLUE}, {132, 118, WHITE}};
  auto t = Draw(CollectDrawList(engine));
  ASSERT_TRUE(t && t->World());
  for (auto& c : cases) EXPECT_TRUE(NearColor(t->PixelAt(c.x, c.y), c.want, 0.04f)) << c.x << "," << c.y;

  // The mesh colour tints the picture.
  quad->SetColour(Color{0.5f, 0.5f, 0.5f, 1});
  t = Draw(CollectDrawList(engine));
  ASSERT_TRUE(t && t->World());
  EXPECT_TRUE(NearColor(t->PixelAt(132, 118), Color{0.5f, 0.5f, 0.5f, 1}, 0.04f));
}

TEST_F(WorldRenderTest, TexturedGltfModelShowsItsPictureUpright) {
  FlatLight();
  auto tex = FourColourPicture();
  ASSERT_TRUE(tex);
  // A 2 x 2 square facing the camera, with glTF's texture coordinates (v = 0 at the top of the picture).
  test::GltfModel square;
  square.positions = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  square.uvs = {0, 1, 1, 1, 1, 0, 0, 0};
  square.indices = {0, 1, 2, 0, 2, 3};
  std::filesystem::create_directories(dir.File("models"));
  std::ofstream(dir.File("models/square.glb"), std::ios::binary) << square.Glb();
  SceneObject* o = engine.CreateObject("Poster");
  o->GetTransform().SetPosition({0, 0, 4});
  auto* model = o->AddComponent<ModelMesh>();
  model->SetModelPath("models/square.glb");
  model->SetTexture(tex);
  ASSERT_NE(model->Geometry(), nullptr);
  auto t = Draw(CollectDrawList(engine));
  ASSERT_TRUE(t && t->World());
  struct Case {
    int x, y;
    Color want;
  } cases[] = {{68, 182, RED}, {132, 182, GREEN}, {68, 118, BLUE}, {132, 118, WHITE}};
  for (auto& c : cases) EXPECT_TRUE(NearColor(t->PixelAt(c.x, c.y), c.want, 0.04f)) << c.x << "," << c.y;
}

TEST_F(WorldRenderTest, SeeThroughMeshesBlendOverWhatIsBehindThemWhateverTheOrder) {
  FlatLight();
  // The half-transparent pane comes first in the scene, the wall behind it second.
  Shape("Pane", MeshShapeKind::Quad, {0, 0, 3}, {1, 1, 1}, Color{1, 0, 0, 0.5f});
  Shape("Wall", MeshShapeKind::Box, {0, 0, 10}, {20, 20, 0.2f}, BLUE);
  auto t = Draw(CollectDrawList(engine));
  ASSERT_TRUE(t && t->World());
  EXPECT_TRUE(NearColor(t->PixelAt(100, 150), Color{0.5f, 0, 0.5f, 1}, 0.02f));
  EXPECT_TRUE(NearColor(t->PixelAt(10, 10), BLUE));
}

TEST_F(WorldRenderTest, InterfaceIsDrawnOverTheWorldAndCameraBackgroundFillsTheRest) {
  FlatLight();
  camera->SetBackgroundColor(GREEN);
  Shape("Ball", MeshShapeKind::Sphere, {0, 0, 5}, {1, 1, 1}, RED);
  DrawList list = CollectDrawList(engine);
  list.Fill(Rect{0, 0, 200, 40}, WHITE);                   // a bar along the bottom
  list.Fill(Rect{90, 140, 20, 20}, Color{0, 0, 0, 0.5f});  // half-transparent black over the ball
  auto t = Draw(list);
  ASSERT_TRUE(t && t->World());
  EXPECT_TRUE(NearColor(t->PixelAt(100, 20), WHITE));
  EXPECT_TRUE(NearColor(t->PixelAt(100, 150), Color{0.5f, 0, 0, 1}, 0.02f));
  EXPECT_TRUE(NearColor(t->PixelAt(100, 165), RED));
  EXPECT_TRUE(NearColor(t->PixelAt(10, 290), GREEN));
}

TEST_F(WorldRenderTest, WithoutACameraOrAnythingToShowNoWorldIsDrawn) {
  // A camera with no mesh and no background of its own (behind a 2D screen), then no camera at all.
  for (bool withMesh : {false, true}) {
    SCOPED_TRACE(withMesh ? "a mesh and no camera" : "a camera and no mesh");
    if (withMesh) {
      engine.Destroy(camera->Owner());
      engine.FlushDestroyed();
      Shape("Box", MeshShapeKind::Box, {0, 0, 5}, {1, 1, 1}, RED);
    }
    DrawList list = CollectDrawList(engine);
    EXPECT_FALSE(list.world.present);
    auto t = OffscreenTarget::Create(W, H);
    ASSERT_TRUE(t.Ok());
    t.Value()->Render(list);
    EXPECT_EQ(t.Value()->World(), nullptr);
    EXPECT_TRUE(NearColor(t.Value()->PixelAt(100, 150), BLACK));
  }
}

TEST_F(WorldRenderTest, GeometryAndPicturesAreUploadedOncePerMeshAndFile) {
  FlatLight();
  auto tex = FourColourPicture();
  ASSERT_TRUE(tex);
  for (int i = 0; i < 5; ++i)
    Shape("Box" + std::to_string(i), MeshShapeKind::Box, {i - 2.0f, 0, 6}, {0.5f, 0.5f, 0.5f}, RED)->SetTexture(tex);
  Shape("Ball", MeshShapeKind::Sphere, {0, 1, 6}, {0.5f, 0.5f, 0.5f}, BLUE);
  auto t = OffscreenTarget::Create(W, H);
  ASSERT_TRUE(t.Ok());
  for (int f = 0; f < 3; ++f) t.Value()->Render(CollectDrawList(engine));
  ASSERT_NE(t.Value()->World(), nullptr);
  const WorldStats& s = t.Value()->World()->Stats();
  EXPECT_EQ(s.frames, 3);
  EXPECT_EQ(s.meshesDrawn, 18);
  EXPECT_EQ(s.meshUploads, 2);  // the box and the sphere
  EXPECT_EQ(s.textureUploads, 1);
  EXPECT_EQ(s.textureFailures, 0);
}

// At 5 units, one unit is 52 pixels: a particle one unit across covers 26 pixels either side of its centre.
TEST_F(WorldRenderTest, ParticlesAreDrawnWhereTheyAreHiddenByNearerThingsAndBlended) {
  FlatLight();
  Shape("Wall", MeshShapeKind::Box, {0, 0, 10}, {20, 20, 0.2f}, BLUE);
  Shape("Box", MeshShapeKind::Box, {1, 0, 4}, {1, 1, 1}, RED);  // covers x 137..200 at the middle row
  OneParticle("Free", {-1, 0, 5}, GREEN, 1);
  OneParticle("BehindTheBox", {1, 0, 5}, GREEN, 1);
  OneParticle("HalfSeeThrough", {0, 1.5f, 5}, Color{1, 1, 1, 0.5f}, 1);
  OneParticle("Scaled", {-1, -1.6f, 5}, GREEN, 1, {2, 2, 2});
  // A system on a canvas is drawn with the interface, not in the world.
  SceneObject* canvas = engine.CreateObject("Canvas");
  canvas->GetTransform().SetRect(true);
  canvas->AddComponent<Canvas>();
  SceneObject* ui = canvas->AddChild("Sparks");
  ui->GetTransform().SetRect(true);
  ui->AddComponent<ParticleSystem>()->Emit(1);

  DrawList list = CollectDrawList(engine);
  ASSERT_EQ(list.world.particles.size(), 4u);
  EXPECT_EQ(list.world.particles[3].sizeScale, 2);
  size_t uiParticles = 0;
  for (const auto& c : list.commands) uiParticles += c.kind == DrawKind::Particles ? 1 : 0;
  EXPECT_EQ(uiParticles, 1u);
  auto t = Draw(list);
  ASSERT_TRUE(t && t->World());
  struct Case {
    const char* what;
    int x, y;
    Color want;
  } cases[] = {
      {"a particle's centre", 48, 150, GREEN},
      {"beside it", 10, 150, BLUE},
      {"a particle behind the box", 152, 150, RED},
      {"half see-through over the wall", 100, 228, Color{0.5f, 0.5f, 1, 1}},
      // 0.35 units off the centre: inside the solid middle of a particle two units across (one unit, scaled).
      {"the scaled particle, off its centre", 30, 67, GREEN},
  };
  for (const auto& c : cases) EXPECT_TRUE(NearColor(t->PixelAt(c.x, c.y), c.want, 0.05f)) << c.what;
  EXPECT_EQ(t->World()->Stats().particlesDrawn, 4);

  // Cleared, the particles are gone from the picture.
  for (ParticleSystem* ps : engine.FindAllLive<ParticleSystem>()) ps->Clear();
  list = CollectDrawList(engine);
  EXPECT_TRUE(list.world.particles.empty());
  t = Draw(list);
  ASSERT_TRUE(t && t->World());
  EXPECT_TRUE(NearColor(t->PixelAt(48, 150), BLUE));
}

TEST_F(WorldRenderTest, ParticlesFaceTheCameraWhereverItLooks) {
  FlatLight();
  // Turned almost side-on to the world's XY plane: a square in that plane would be a thin sliver.
  camera->Owner()->GetTransform().SetEulerAngles({0, 80, 0});
  Ray ray = camera->RayFromScreenPoint({100, 150});
  OneParticle("Mote", ray.At(6), RED, 2);  // 87 pixels across, its middle solid
  auto t = Draw(CollectDrawList(engine));
  ASSERT_TRUE(t && t->World());
  for (auto [x, y] : {std::pair{100, 150}, {90, 150}, {110, 150}, {100, 140}, {100, 160}})
    EXPECT_TRUE(NearColor(t->PixelAt(x, y), RED, 0.05f)) << x << "," << y;
  EXPECT_TRUE(NearColor(t->PixelAt(150, 150), BLACK)) << "outside the square";
}

// A quad 2 units across at 4 units covers x 35..165 and y 85..215; the clip's 8 x 8 corner square (white on even
// frames, black on odd ones) lands in its top-left corner, around (42, 208). The frame is shown at its own
// brightness in a dim room.
TEST_F(WorldRenderTest, AVideoPlayersTargetShowsTheFrameOfTheClockOnAMesh) {
  // A dim room: the wall is lit by a fifth, the screen gives its own light.
  engine.CreateObject("Light")->AddComponent<Light>()->Set({0, -1, 0}, BLACK, Color{0.2f, 0.2f, 0.2f, 1});
  Shape("Wall", MeshShapeKind::Box, {0, 0, 10}, {20, 20, 0.2f}, BLUE);
  std::filesystem::create_directories(dir.File("videos"));
  ASSERT_EQ(test::WriteTestClip(dir.File("videos/clip.mp4"), {}, [](int frame, int x, int y) {
              if (x < 8 && y < 8) return frame % 2 == 0 ? std::array<uint8_t, 3>{255, 255, 255} : std::array<uint8_t, 3>{0, 0, 0};
              return test::FrameColour(frame);
            }),
            "");
  auto clip = assets->Load<VideoClip>("videos/clip.mp4");
  ASSERT_TRUE(clip) << clip.ErrorMessage();
  auto target = std::make_shared<RenderTexture>();
  MeshShape* screen = Shape("Screen", MeshShapeKind::Quad, {0, 0, 4}, {2, 2, 1}, WHITE);
  screen->SetTexture(Asset<TextureAsset>(std::shared_ptr<TextureAsset>(target)));
  auto* player = screen->Owner()->AddComponent<VideoPlayer>();
  player->SetClip(clip.Value());
  player->SetTargetTexture(Asset<RenderTexture>(target));

  auto t = OffscreenTarget::Create(W, H);
  ASSERT_TRUE(t.Ok());
  auto drawn = [&](int x, int y) {
    t.Value()->Render(CollectDrawList(engine));
    return t.Value()->PixelAt(x, y);
  };
  auto colour = [](int frame) {
    auto c = test::FrameColour(frame);
    return Color{c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1};
  };
  EXPECT_TRUE(NearColor(drawn(100, 150), Color{0, 0, 0.2f, 1})) << "nothing is shown before the first picture";
  player->Play();
  engine.Step(1.0 / 60);  // prepared and started; the clock runs from the next frame
  ASSERT_TRUE(player->IsPlaying()) << player->Failure();
  // At 60 steps a second, frame i (10 fps) is due from step 6 i on.
  int steps = 0;
  for (auto [at, frame] : {std::pair{3, 0}, {6, 1}, {45, 7}, {66, 11}}) {
    for (; steps < at; ++steps) engine.Step(1.0 / 60);
    SCOPED_TRACE("frame " + std::to_string(frame));
    EXPECT_TRUE(NearColor(drawn(100, 150), colour(frame), 0.1f));
    EXPECT_TRUE(NearColor(drawn(42, 208), frame % 2 == 0 ? WHITE : BLACK, 0.1f)) << "the corner square, top left";
    EXPECT_TRUE(NearColor(drawn(42, 92), colour(frame), 0.1f)) << "the bottom-left corner";
  }
  // A frame drawn again without a new picture is not sent again.
  const int64_t uploads = t.Value()->World()->Stats().targetUploads;
  drawn(100, 150);
  EXPECT_EQ(t.Value()->World()->Stats().targetUploads, uploads);
}

}  // namespace
}  // namespace zr
