#pragma once
// Meshes in the 3D world: built-in shapes (MeshShape), models read from glTF 2.0 and OBJ files (ModelMesh),
// and the scene's light (Light). Geometry is kept on the CPU here; the renderer uploads it once per mesh.
//
// Coordinates follow the camera: x right, y up, z forward (the camera looks along +Z). Built-in shapes are
// centred on their object, one unit across before `_size` scales them; a Quad lies in the XY plane facing -Z.
//
// Ray casts: an object whose mesh is drawn is hit through the mesh's bounding box when neither the object
// nor any of its ancestors or descendants has a Collider (enabled or not). Objects with colliders are hit
// through their colliders only, so turning a collider off still stops taps on them.
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/Result.h"
#include "platform/scene/Assets.h"
#include "platform/scene/FieldCodec.h"

namespace zr {

template <class T>
class TypeBuilder;

struct MeshVertex {
  Vec3 position;
  Vec3 normal;
  Vec2 uv;  // v up (0 at the bottom of a picture)
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;  // triangles
  Vec3 boundsMin{}, boundsMax{};
  std::string name;  // "box", "sphere", or the model file

  void ComputeBounds();
};

enum class MeshShapeKind { Box, Quad, Sphere, Cylinder };
std::span<const EnumName<MeshShapeKind>> DescribeEnum(MeshShapeKind);

// One unit across, centred on the origin (the component scales by `_size`).
std::shared_ptr<const MeshData> BuiltInShape(MeshShapeKind kind);

// Reads a glTF 2.0 (.gltf/.glb) or OBJ file into one mesh (every node's meshes in the node's pose).
// The error names the file (displayPath) and what is wrong with it.
Result<std::shared_ptr<const MeshData>> LoadModelFile(const std::string& fullPath, const std::string& displayPath);

// Models read once per engine and shared; failures are remembered too (reported once per file).
class ModelLibrary {
 public:
  Result<std::shared_ptr<const MeshData>> Get(const std::string& fullPath, const std::string& displayPath);
  size_t Loads() const { return _loads; }

 private:
  std::mutex _mutex;
  std::unordered_map<std::string, Result<std::shared_ptr<const MeshData>>> _models;
  size_t _loads = 0;
};

// What every drawn mesh has: a colour, an optional picture, and geometry with a local scale.
class MeshComponent : public Component {
 public:
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  // The geometry to draw, or null (a model that failed to load).
  virtual std::shared_ptr<const MeshData> Geometry() const = 0;
  // Scale applied to the geometry before the object's transform.
  virtual Vec3 GeometryScale() const { return Vec3::One(); }
  Color GetColour() const { return _colour; }
  void SetColour(Color c) { _colour = c; }
  // The picture's path relative to the game folder, "" = none.
  std::string TexturePath() const { return _texture ? _texture->path : std::string(); }
  // The picture itself; a render target (a data file of type RenderTexture) shows what was last drawn into it.
  const Asset<TextureAsset>& TextureRef() const { return _texture; }
  void SetTexture(Asset<TextureAsset> t) { _texture = std::move(t); }
  // Distance along a world ray to the geometry's bounding box, negative when missed.
  float IntersectBounds(const Vec3& origin, const Vec3& direction) const;
  static void Describe(TypeBuilder<MeshComponent>& t);

 protected:
  Color _colour = Color::White();
  Asset<TextureAsset> _texture;
};

class MeshShape : public MeshComponent {
 public:
  std::shared_ptr<const MeshData> Geometry() const override { return BuiltInShape(_shape); }
  Vec3 GeometryScale() const override { return _size; }
  MeshShapeKind Shape() const { return _shape; }
  void SetShape(MeshShapeKind s) { _shape = s; }
  void SetSize(Vec3 s) { _size = s; }
  static void Describe(TypeBuilder<MeshShape>& t);

 private:
  MeshShapeKind _shape = MeshShapeKind::Box;
  Vec3 _size{1, 1, 1};
};

class ModelMesh : public MeshComponent {
 public:
  // Reads the model when the object is first active; a file that cannot be read is reported with the file
  // and the object, and the object is drawn without it.
  void OnCreate() override;
  std::shared_ptr<const MeshData> Geometry() const override { return _mesh; }
  const std::string& ModelPath() const { return _model; }
  // Reads the new model at once when the object was already created.
  void SetModelPath(std::string p);
  static void Describe(TypeBuilder<ModelMesh>& t);

 private:
  std::string _model;  // .gltf, .glb or .obj relative to the game folder
  std::shared_ptr<const MeshData> _mesh;
  void Load();
};

// The scene's light: one directional light and an ambient term. Without one, a default light is used.
class Light : public Component {
 public:
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  Vec3 Direction() const { return _direction; }
  Color GetColour() const { return _colour; }
  Color Ambient() const { return _ambient; }
  void Set(Vec3 direction, Color colour, Color ambient) {
    _direction = direction;
    _colour = colour;
    _ambient = ambient;
  }
  static void Describe(TypeBuilder<Light>& t);

  static constexpr Vec3 DEFAULT_DIRECTION{0.3f, -1.0f, 0.6f};
  static constexpr Color DEFAULT_COLOUR{0.8f, 0.8f, 0.8f, 1};
  static constexpr Color DEFAULT_AMBIENT{0.35f, 0.35f, 0.35f, 1};

 private:
  Vec3 _direction = DEFAULT_DIRECTION;  // the way the light travels
  Color _colour = DEFAULT_COLOUR;
  Color _ambient = DEFAULT_AMBIENT;
};

// Lint: every ModelMesh of a scene or prefab file whose model cannot be read, one line each
// ("file: object path: _model: message").
std::vector<std::string> LintModels(AssetStore& assets, const std::string& path);

void RegisterMeshTypes();

}  // namespace zr
