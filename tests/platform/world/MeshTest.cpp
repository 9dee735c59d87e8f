// Meshes: models read from glTF 2.0 and OBJ files written here, unreadable model files reported with the file
// and the object while the scene still loads, lint of model files, and ray casts through mesh bounds.
#include <gtest/gtest.h>

#include <fstream>

#include "app/Lint.h"
#include "platform/core/Log.h"
#include "platform/render/DrawList.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Assets.h"
#include "platform/scene/SceneFile.h"
#include "platform/ui/Input.h"
#include "platform/world/Mesh.h"
#include "platform/world/World.h"
#include "support/ModelFiles.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::TempDir;

// One triangle (0,0,0) (1,0,0) (0,1,0), used by two nodes: one in place, one moved by (2, 0, 3). Whole model:
// x 0..3, y 0..1, z 0..3, two triangles.
struct TwoTriangles : test::GltfModel {
  TwoTriangles() {
    positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    indices = {0, 1, 2};
    nodes = {{0, 0, 0}, {2, 0, 3}};
  }
  static std::string Obj() {
    return "o A\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\no B\nv 2 0 3\nv 3 0 3\nv 2 1 3\nf 4 5 6\n";
  }
};

void Write(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ModelFileTest, GltfGlbAndObjGiveEveryNodesTrianglesInTheirPose) {
  TempDir dir;
  TwoTriangles m;
  for (auto [name, bytes] : {std::pair{"two.gltf", m.Gltf()}, {"two.glb", m.Glb()}, {"two.obj", TwoTriangles::Obj()}}) {
    SCOPED_TRACE(name);
    Write(dir.File(name), bytes);
    auto r = LoadModelFile(dir.File(name), name);
    ASSERT_TRUE(r.Ok()) << r.ErrorMessage();
    const MeshData& mesh = *r.Value();
    EXPECT_EQ(mesh.indices.size(), 6u);
    EXPECT_EQ(mesh.boundsMin, (Vec3{0, 0, 0}));
    EXPECT_EQ(mesh.boundsMax, (Vec3{3, 1, 3}));
    // Normals are made when the file has none: the triangles face along z.
    for (const auto& v : mesh.vertices) EXPECT_NEAR(std::fabs(v.normal.z), 1.0f, 1e-4f);
  }
}

TEST(ModelFileTest, UnreadableModelFilesAreErrorsNamingTheFile) {
  TempDir dir;
  TwoTriangles m;
  std::string glb = m.Glb(), gltf = m.Gltf();
  struct Case {
    const char* name;
    std::string bytes;  // not written when empty and `missing`
    bool missing;
    const char* says;
  } cases[] = {
      {"missing.glb", "", true, "missing"},
      {"empty.gltf", "", false, "empty"},
      {"cut.glb", glb.substr(0, glb.size() / 2), false, "cannot read"},
      {"cut.gltf", gltf.substr(0, gltf.size() / 2), false, "cannot read"},
      {"words.gltf", "this is a letter, not a model", false, "cannot read"},
      {"words.obj", "this is a letter, not a model\n", false, "cannot read"},
      {"picture.fbx", "\x89PNG\r\n", false, "not a model file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.missing) Write(dir.File(c.name), c.bytes);
    auto r = LoadModelFile(dir.File(c.name), std::string("models/") + c.name);
    ASSERT_FALSE(r.Ok());
    EXPECT_NE(r.ErrorMessage().find(std::string("models/") + c.name + ":"), std::string::npos) << r.ErrorMessage();
    EXPECT_NE(r.ErrorMessage().find(c.says), std::string::npos) << r.ErrorMessage();
  }
}

// A scene with a good model, a cut one and a missing one, in a game folder.
struct ModelSceneTest : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    TwoTriangles m;
    std::string glb = m.Glb();
    Write(dir.File("models/good.glb"), glb);
    Write(dir.File("models/cut.glb"), glb.substr(0, 40));
    Write(dir.File("game.json"), R"({ "title": "T", "scenes": [ { "name": "Room", "file": "scenes/room.json" } ],
                                     "startScene": "Room", "referenceResolution": [200, 300] })");
    Write(dir.File("scenes/room.json"), R"({ "objects": [
      { "name": "Room", "children": [
        { "name": "Good", "components": [ { "type": "ModelMesh", "_model": "models/good.glb" } ] },
        { "name": "Twin", "components": [ { "type": "ModelMesh", "_model": "models/good.glb" } ] },
        { "name": "Cut", "components": [ { "type": "ModelMesh", "_model": "models/cut.glb" } ] },
        { "name": "Gone", "components": [ { "type": "ModelMesh", "_model": "models/gone.gltf" } ] } ] },
      { "name": "Camera", "tag": "MainCamera", "components": [ { "type": "Camera" } ] } ] })");
  }
};

TEST_F(ModelSceneTest, SceneLoadsWithoutUnreadableModelsAndReportsFileAndObject) {
  RegisterMeshTypes();
  RegisterWorldTypes();
  Engine engine;
  auto assets = std::make_shared<AssetStore>(dir.Path().string());
  engine.SetService(assets);
  ScopedLogCapture log;
  auto scene = LoadSceneFile(*assets, "scenes/room.json", "Room", 0);
  ASSERT_TRUE(scene.Ok()) << scene.ErrorMessage();
  engine.Scenes().ActivateSceneNow(std::move(scene.Value()));

  auto errors = log->Texts(LogLevel::Error);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].rfind("models/cut.glb: cannot read the model", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find("(Room/Cut: ModelMesh._model); the object is drawn without it"), std::string::npos) << errors[0];
  EXPECT_EQ(errors[1], "models/gone.gltf: model file is missing (Room/Gone: ModelMesh._model); the object is drawn without it");
  EXPECT_EQ(engine.Service<ModelLibrary>().Loads(), 3u);  // good.glb read once for both objects

  std::vector<std::string> drawn;
  for (const auto& m : CollectDrawList(engine).world.meshes) drawn.push_back(m.source);
  EXPECT_EQ(drawn, (std::vector<std::string>{"Room/Good", "Room/Twin"}));
}

TEST_F(ModelSceneTest, LintReportsEachUnreadableModelWithFileObjectAndField) {
  LintReport r = LintGame(dir.Path().string());
  ASSERT_EQ(r.findings.size(), 2u);
  EXPECT_EQ(r.findings[0].rfind("scenes/room.json: Room/Cut: ModelMesh._model: models/cut.glb: cannot read the model", 0), 0u)
      << r.findings[0];
  EXPECT_EQ(r.findings[1], "scenes/room.json: Room/Gone: ModelMesh._model: models/gone.gltf: model file is missing");
}

// Ray casts: meshes without a collider in their family are hit through their bounds.
struct MeshRaycastTest : ::testing::Test {
  Engine engine;
  Ray ray{{0, 0, 0}, {0, 0, 1}};
  void SetUp() override {
    engine.Scenes().CreateEmptySceneNow("Test");
    engine.Service<ScreenInfo>() = ScreenInfo{100, 100, 100};
  }
  MeshShape* Shape(const std::string& name, MeshShapeKind kind, Vec3 pos, Vec3 size, SceneObject* parent = nullptr) {
    SceneObject* o = engine.CreateObject(name, parent);
    o->GetTransform().SetPosition(pos);
    auto* m = o->AddComponent<MeshShape>();
    m->SetShape(kind);
    m->SetSize(size);
    return m;
  }
  SceneObject* Hit() {
    RaycastHit hit;
    return Physics::Raycast(ray, &hit, 100) ? hit.object : nullptr;
  }
};

TEST_F(MeshRaycastTest, BoundsAreHitAsScaledAndAQuadFacingTheRayIsHit) {
  MeshShape* wide = Shape("Wide", MeshShapeKind::Box, {3, 0, 10}, {8, 1, 1});  // x -1..7
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(ray, &hit, 100));
  EXPECT_EQ(hit.object, wide->Owner());
  EXPECT_EQ(hit.collider, nullptr);
  EXPECT_NEAR(hit.distance, 9.5f, 1e-4f);
  wide->SetSize({2, 1, 1});  // x 2..4: missed
  EXPECT_EQ(Hit(), nullptr);
  MeshShape* poster = Shape("Poster", MeshShapeKind::Quad, {0, 0, 6}, {1, 1, 1});
  EXPECT_EQ(Hit(), poster->Owner());
  poster->SetEnabled(false);
  EXPECT_EQ(Hit(), nullptr);
}

TEST_F(MeshRaycastTest, ObjectsWithAColliderInTheirFamilyAreHitOnlyThroughColliders) {
  // A mesh whose own collider is off, a mesh under a parent with a collider that is off, a mesh above a
  // child collider that is off: none is hit; the far plain mesh behind them is.
  MeshShape* own = Shape("Own", MeshShapeKind::Box, {0, 0, 3}, {1, 1, 1});
  own->Owner()->AddComponent<BoxCollider>()->SetEnabled(false);
  SceneObject* holder = engine.CreateObject("Holder");
  holder->AddComponent<BoxCollider>()->SetEnabled(false);
  Shape("Child", MeshShapeKind::Box, {0, 0, 4}, {1, 1, 1}, holder);
  MeshShape* parent = Shape("Parent", MeshShapeKind::Box, {0, 0, 5}, {1, 1, 1});
  engine.CreateObject("Handle", parent->Owner())->AddComponent<SphereCollider>()->SetEnabled(false);
  MeshShape* far = Shape("Far", MeshShapeKind::Sphere, {0, 0, 8}, {1, 1, 1});
  EXPECT_EQ(Hit(), far->Owner());
  // Turning the own collider on makes it the hit, through the collider.
  own->Owner()->GetComponent<BoxCollider>()->SetEnabled(true);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(ray, &hit, 100));
  EXPECT_EQ(hit.object, own->Owner());
  EXPECT_NE(hit.collider, nullptr);
}

}  // namespace
}  // namespace zr
