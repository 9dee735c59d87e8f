/*
 * Supplies triangle meshes to the 3D world, from built-in shapes made in code or from model files
 * read with Assimp. Both routes end in an immutable, shared MeshData whose bounds are computed
 * before it is handed out. ModelMesh gets its geometry through ModelLibrary, which caches what
 * LoadModelFile returned, and LintModels uses the same path to report bad models without running a
 * scene. IntersectBounds tests a ray against those bounds, not against the triangles.
 */
#include "platform/world/Mesh.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cmath>
#include <filesystem>
#include <functional>

#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/scene/SceneFile.h"
#include "platform/world/World.h"

namespace zr {

std::span<const EnumName<MeshShapeKind>> DescribeEnum(MeshShapeKind) {
  // Static because the returned span points into this table.
  static const EnumName<MeshShapeKind> names[] = {
      {MeshShapeKind::Box, "Box"},
      {MeshShapeKind::Quad, "Quad"},
      {MeshShapeKind::Sphere, "Sphere"},
      {MeshShapeKind::Cylinder, "Cylinder"},
  };
  return names;
}

void MeshData::ComputeBounds() {
  if (vertices.empty()) {
    boundsMin = boundsMax = Vec3{};
    return;
  }
  // Starting from a real vertex matters: starting from zero would stretch the bounds to the origin
  // for a mesh that lies away from it.
  boundsMin = boundsMax = vertices[0].position;
  for (const auto& v : vertices) {
    boundsMin = {std::min(boundsMin.x, v.position.x), std::min(boundsMin.y, v.position.y),
                 std::min(boundsMin.z, v.position.z)};
    boundsMax = {std::max(boundsMax.x, v.position.x), std::max(boundsMax.y, v.position.y),
                 std::max(boundsMax.z, v.position.z)};
  }
}

namespace {

constexpr float PI = 3.14159265358979f;
constexpr int ROUND_SEGMENTS = 32;
constexpr int SPHERE_RINGS = 16;

// Adds a quad (a, b, c, d counter-clockwise seen from the side the normal points to).
void AddQuad(MeshData& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {
  // Taken before the four vertices are added, so the indices point at them: the second quad of a
  // mesh has base 4 and gets 4, 5, 6 and 4, 6, 7.
  auto base = static_cast<uint32_t>(m.vertices.size());
  m.vertices.push_back({a, n, {0, 0}});
  m.vertices.push_back({b, n, {1, 0}});
  m.vertices.push_back({c, n, {1, 1}});
  m.vertices.push_back({d, n, {0, 1}});
  for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
}

// The faces share no vertices, as each corner needs a different normal and picture position per
// face: 6 faces give 24 vertices and 36 indices.
MeshData MakeBox() {
  MeshData m;
  m.name = "box";
  const float h = 0.5f;
  // Each face's picture is upright when seen from outside.
  AddQuad(m, {-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h}, {0, 0, -1});  // front (towards -Z)
  AddQuad(m, {h, -h, h}, {-h, -h, h}, {-h, h, h}, {h, h, h}, {0, 0, 1});      // back
  AddQuad(m, {-h, -h, h}, {-h, -h, -h}, {-h, h, -h}, {-h, h, h}, {-1, 0, 0});  // left
  AddQuad(m, {h, -h, -h}, {h, -h, h}, {h, h, h}, {h, h, -h}, {1, 0, 0});      // right
  AddQuad(m, {-h, h, -h}, {h, h, -h}, {h, h, h}, {-h, h, h}, {0, 1, 0});      // top
  AddQuad(m, {-h, -h, h}, {h, -h, h}, {h, -h, -h}, {-h, -h, -h}, {0, -1, 0});  // bottom
  return m;
}

MeshData MakeQuad() {
  MeshData m;
  m.name = "quad";
  AddQuad(m, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0, 0, -1});
  return m;
}

MeshData MakeSphere() {
  MeshData m;
  m.name = "sphere";
  for (int r = 0; r <= SPHERE_RINGS; ++r) {
    float v = static_cast<float>(r) / SPHERE_RINGS;
    // Ring 0 has y -1 and radius 0, ring 8 is the equator with y 0 and radius 1, and ring 16 is
    // the top pole.
    float phi = v * PI;  // from the bottom pole up
    float y = -std::cos(phi), ring = std::sin(phi);
    // Each ring has 33 vertices for 32 segments: the first and last share a place but have u 0 and
    // 1. With a shared vertex the last segment would squeeze the whole picture in backwards.
    for (int s = 0; s <= ROUND_SEGMENTS; ++s) {
      float u = static_cast<float>(s) / ROUND_SEGMENTS;
      float theta = u * 2 * PI;
      Vec3 n{ring * std::sin(theta), y, -ring * std::cos(theta)};
      // On a unit sphere the position is also the normal; half of it gives a shape one unit
      // across.
      m.vertices.push_back({n * 0.5f, n, {u, v}});
    }
  }
  const uint32_t row = ROUND_SEGMENTS + 1;
  for (uint32_t r = 0; r < SPHERE_RINGS; ++r)
    for (uint32_t s = 0; s < ROUND_SEGMENTS; ++s) {
      // Corners of one cell, with a and b on the lower ring: r 1 and s 0 give a 33, b 34, c 67 and
      // d 66. At the poles one of the two triangles has practically no area, which is harmless.
      uint32_t a = r * row + s, b = a + 1, c = a + row + 1, d = a + row;
      for (uint32_t i : {a, b, c, a, c, d}) m.indices.push_back(i);
    }
  return m;
}

MeshData MakeCylinder() {
  MeshData m;
  m.name = "cylinder";
  // Side.
  for (int s = 0; s <= ROUND_SEGMENTS; ++s) {
    float u = static_cast<float>(s) / ROUND_SEGMENTS;
    float theta = u * 2 * PI;
    Vec3 n{std::sin(theta), 0, -std::cos(theta)};
    // Bottom and top vertices alternate, so segment s starts at index 2 * s and its top neighbour
    // is one further on.
    m.vertices.push_back({Vec3{n.x * 0.5f, -0.5f, n.z * 0.5f}, n, {u, 0}});
    m.vertices.push_back({Vec3{n.x * 0.5f, 0.5f, n.z * 0.5f}, n, {u, 1}});
  }
  for (uint32_t s = 0; s < ROUND_SEGMENTS; ++s) {
    uint32_t a = 2 * s, b = a + 2, c = a + 3, d = a + 1;
    for (uint32_t i : {a, b, c, a, c, d}) m.indices.push_back(i);
  }
  // Caps.
  for (float y : {-0.5f, 0.5f}) {
    Vec3 n{0, y > 0 ? 1.0f : -1.0f, 0};
    // The caps have vertices of their own because their normals point along y while those of the
    // side point outwards.
    auto centre = static_cast<uint32_t>(m.vertices.size());
    m.vertices.push_back({Vec3{0, y, 0}, n, {0.5f, 0.5f}});
    for (int s = 0; s <= ROUND_SEGMENTS; ++s) {
      float theta = static_cast<float>(s) / ROUND_SEGMENTS * 2 * PI;
      float x = std::sin(theta) * 0.5f, z = -std::cos(theta) * 0.5f;
      // Cuts a round piece out of the picture: the rim point at z -0.5 gets uv (0.5, 1) and the
      // one at x 0.5 gets (1, 0.5).
      m.vertices.push_back({Vec3{x, y, z}, n, {0.5f + x, 0.5f - z}});
    }
    for (uint32_t s = 0; s < ROUND_SEGMENTS; ++s) {
      for (uint32_t i : {centre, centre + 1 + s, centre + 2 + s}) m.indices.push_back(i);
    }
  }
  return m;
}

std::shared_ptr<const MeshData> Finish(MeshData m) {
  m.ComputeBounds();
  return std::make_shared<const MeshData>(std::move(m));
}

std::string Lower(std::string s) {
  // The cast to unsigned char is required: tolower is undefined for negative values, which a plain
  // char can hold for non-ASCII bytes.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::shared_ptr<const MeshData> BuiltInShape(MeshShapeKind kind) {
  // The kind's value is used as the index, so this order must match MeshShapeKind. All four are
  // built on the first call and shared from then on.
  static const std::shared_ptr<const MeshData> shapes[] = {Finish(MakeBox()), Finish(MakeQuad()),
                                                           Finish(MakeSphere()), Finish(MakeCylinder())};
  auto i = static_cast<size_t>(kind);
  // A value outside the table gives the box instead of reading past the end.
  return i < std::size(shapes) ? shapes[i] : shapes[0];
}

Result<std::shared_ptr<const MeshData>> LoadModelFile(const std::string& fullPath, const std::string& displayPath) {
  namespace fs = std::filesystem;
  // Compared in lower case, so a name ending in .OBJ is accepted too.
  std::string ext = Lower(fs::path(fullPath).extension().string());
  if (ext != ".gltf" && ext != ".glb" && ext != ".obj")
    return MakeError(displayPath + ": not a model file (glTF 2.0 .gltf/.glb or OBJ .obj expected)");
  std::error_code ec;
  // The overloads with an error code are used so that an unreadable path does not throw.
  if (!fs::is_regular_file(fullPath, ec)) return MakeError(displayPath + ": model file is missing");
  if (fs::file_size(fullPath, ec) == 0) return MakeError(displayPath + ": model file is empty");

  Assimp::Importer importer;
  // Lines and points are dropped; only triangles are drawn.
  importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_LINE | aiPrimitiveType_POINT);
  // PreTransformVertices bakes the node transforms into the vertices, which is why the loop below
  // can go over the meshes and ignore the node tree. SortByPType splits meshes of mixed
  // primitives, so that lines and points can be removed on their own.
  const aiScene* scene = importer.ReadFile(
      fullPath, aiProcess_Triangulate | aiProcess_GenSmoothNormals | aiProcess_PreTransformVertices |
                    aiProcess_SortByPType | aiProcess_ValidateDataStructure);
  if (!scene) return MakeError(displayPath + ": cannot read the model: " + importer.GetErrorString());
  if (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) return MakeError(displayPath + ": the model is incomplete");

  // The importer owns the scene and frees it on return, so everything needed is copied out.
  MeshData m;
  m.name = displayPath;
  for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
    const aiMesh* am = scene->mMeshes[i];
    if (!(am->mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) continue;
    // Indices in the file count from each mesh's own first vertex. If the first mesh has 24
    // vertices, index 5 of the second becomes 29 in the merged mesh.
    auto base = static_cast<uint32_t>(m.vertices.size());
    for (unsigned v = 0; v < am->mNumVertices; ++v) {
      MeshVertex mv;
      mv.position = {am->mVertices[v].x, am->mVertices[v].y, am->mVertices[v].z};
      if (am->mNormals) mv.normal = Vec3{am->mNormals[v].x, am->mNormals[v].y, am->mNormals[v].z};
      if (am->mTextureCoords[0]) mv.uv = {am->mTextureCoords[0][v].x, am->mTextureCoords[0][v].y};
      m.vertices.push_back(mv);
    }
    for (unsigned f = 0; f < am->mNumFaces; ++f) {
      const aiFace& face = am->mFaces[f];
      if (face.mNumIndices != 3) continue;
      for (unsigned k = 0; k < 3; ++k) {
        // Checked before the base is added: a bad index could otherwise land on a vertex of
        // another mesh or beyond the array.
        if (face.mIndices[k] >= am->mNumVertices)
          return MakeError(displayPath + ": the model has a face pointing outside its vertices");
        m.indices.push_back(base + face.mIndices[k]);
      }
    }
  }
  if (m.indices.empty()) return MakeError(displayPath + ": the model holds no triangles");
  m.ComputeBounds();
  return std::shared_ptr<const MeshData>(std::make_shared<const MeshData>(std::move(m)));
}

Result<std::shared_ptr<const MeshData>> ModelLibrary::Get(const std::string& fullPath, const std::string& displayPath) {
  // Held during the load as well, so two threads asking for the same file read it once; the price
  // is that requests for other files wait too.
  std::lock_guard lock(_mutex);
  auto it = _models.find(fullPath);
  if (it != _models.end()) return it->second;
  ++_loads;
  auto r = LoadModelFile(fullPath, displayPath);
  // Failures are cached like successes: a file that could not be read is not tried again by this
  // library, and its message keeps the display path of the first request.
  _models.emplace(fullPath, r);
  return r;
}

// ---------------------------------------------------------------------------------------------------------

float MeshComponent::IntersectBounds(const Vec3& worldOrigin, const Vec3& worldDirection) const {
  auto mesh = Geometry();
  if (!mesh || mesh->vertices.empty()) return -1;
  const Transform& t = Owner()->GetTransform();
  Vec3 o = t.InverseTransformPoint(worldOrigin);
  // The difference of two transformed points drops the translation. It is left unnormalised on
  // purpose, so a value found in object space also holds along the world ray.
  Vec3 d = t.InverseTransformPoint(worldOrigin + worldDirection) - o;
  Vec3 s = GeometryScale();
  Vec3 lo = Vec3::Scale(mesh->boundsMin, s), hi = Vec3::Scale(mesh->boundsMax, s);
  float tmin = -1e30f, tmax = 1e30f;
  const float* op = &o.x;
  const float* dp = &d.x;
  // A negative scale swaps the low and high corners, so they are sorted again per axis.
  float l[3] = {std::min(lo.x, hi.x), std::min(lo.y, hi.y), std::min(lo.z, hi.z)};
  float h[3] = {std::max(lo.x, hi.x), std::max(lo.y, hi.y), std::max(lo.z, hi.z)};
  for (int i = 0; i < 3; ++i) {
    // Flat shapes (a quad) get a sliver of thickness so a ray along their plane's normal still hits.
    if (h[i] - l[i] < 1e-4f) {
      l[i] -= 5e-5f;
      h[i] += 5e-5f;
    }
    // A ray parallel to these planes would divide by almost zero; it can hit just when its origin
    // lies between them.
    if (std::fabs(dp[i]) < 1e-12f) {
      if (op[i] < l[i] || op[i] > h[i]) return -1;
      continue;
    }
    float t1 = (l[i] - op[i]) / dp[i], t2 = (h[i] - op[i]) / dp[i];
    if (t1 > t2) std::swap(t1, t2);
    // The entry is the latest of the near planes and the exit the earliest of the far ones. From z
    // -3 with direction z 1, a box from -0.5 to 0.5 is entered at 2.5 and left at 3.5.
    tmin = std::max(tmin, t1);
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return -1;
  }
  // The exit lies behind the origin, so the whole box does.
  if (tmax < 0) return -1;
  return tmin >= 0 ? tmin : 0;
}

void MeshComponent::Describe(TypeBuilder<MeshComponent>& t) {
  t.Field("_colour", &MeshComponent::_colour);
  t.Field("_texture", &MeshComponent::_texture);
}

void MeshShape::Describe(TypeBuilder<MeshShape>& t) {
  t.Doc("A built-in shape drawn in the 3D world (Box, Quad, Sphere or Cylinder, one unit across, scaled by "
        "_size), in its colour and with an optional picture.");
  t.Base<MeshComponent>();
  t.Field("_shape", &MeshShape::_shape);
  t.Field("_size", &MeshShape::_size);
}

void ModelMesh::OnCreate() { Load(); }

void ModelMesh::SetModelPath(std::string p) {
  _model = std::move(p);
  // Before creation the path is just stored, and OnCreate loads it.
  if (IsCreated()) Load();
}

void ModelMesh::Load() {
  // Dropped first, so that an empty path or a failed load leaves no geometry instead of the
  // previous model.
  _mesh.reset();
  if (_model.empty()) return;
  Engine* e = Engine::Current();
  std::string full = _model;
  if (e)
    if (const AssetStore* assets = e->FindService<AssetStore>()) full = assets->FullPath(_model);
  // Stands in when there is no engine. The mesh outlives it because _mesh shares ownership.
  ModelLibrary local;
  ModelLibrary& library = e ? e->Service<ModelLibrary>() : local;
  auto r = library.Get(full, _model);
  if (!r) {
    Log::Error(r.ErrorMessage() + " (" + Owner()->Path() + ": ModelMesh._model); the object is drawn without it");
    return;
  }
  _mesh = r.Value();
}

void ModelMesh::Describe(TypeBuilder<ModelMesh>& t) {
  t.Doc("A model read from a glTF 2.0 (.gltf/.glb) or OBJ file, drawn in the 3D world in its colour and with an "
        "optional picture. A file that cannot be read is reported and the object is drawn without it.");
  t.Base<MeshComponent>();
  t.Field("_model", &ModelMesh::_model);
}

void Light::Describe(TypeBuilder<Light>& t) {
  t.Doc("The 3D world's light: one directional light (the way it travels and its colour) and an ambient colour. "
        "Without a Light a default one is used.");
  t.Field("_direction", &Light::_direction);
  t.Field("_colour", &Light::_colour);
  t.Field("_ambient", &Light::_ambient);
}

// ---------------------------------------------------------------------------------------------------------

std::vector<std::string> LintModels(AssetStore& assets, const std::string& path) {
  std::vector<std::string> out;
  auto json = ReadJsonFile(assets.FullPath(path), path);
  if (!json) return out;  // the file's own lint reports it
  const Json& doc = json.Value();
  Json objects;
  if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) return out;
  objects = doc["objects"];
  BuiltObjects built = BuildObjects(objects, path, &assets);
  // One library for the whole walk: a model used by many objects is read once, yet each object
  // with a bad one gets its own message.
  ModelLibrary library;
  // A std::function because the lambda has to call itself for the children.
  std::function<void(SceneObject*)> walk = [&](SceneObject* o) {
    for (auto* m : o->GetComponents<ModelMesh>()) {
      // An object without a model path is not reported.
      if (m->ModelPath().empty()) continue;
      auto r = library.Get(assets.FullPath(m->ModelPath()), m->ModelPath());
      if (!r) out.push_back(path + ": " + o->Path() + ": ModelMesh._model: " + r.ErrorMessage());
    }
    for (const auto& c : o->Children()) walk(c.get());
  };
  for (const auto& root : built.roots) walk(root.get());
  return out;
}

// MeshComponent is not registered itself, just the types that can stand in a scene.
void RegisterMeshTypes() {
  auto& r = TypeRegistry::Instance();
  r.Component<MeshShape>("MeshShape");
  r.Component<ModelMesh>("ModelMesh");
  r.Component<Light>("Light");
}

}  // namespace zr
