#pragma once
// Assets referenced from content by a path relative to the game folder: pictures, sounds, videos, fonts and
// data assets (records in JSON files). Each asset is loaded once per store and shared.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/core/Result.h"
#include "platform/scene/FieldCodec.h"

namespace zr {

struct AssetBase {
  virtual ~AssetBase() = default;
  std::string path;  // relative to the game folder
  std::string name;  // file name without extension
};

struct RenderTexture;
template <class T>
class TypeBuilder;

struct Sprite : AssetBase {
  int width = 0;
  int height = 0;
  // Set when the sprite shows a render target (its path names the target's data file): the picture is
  // whatever was last drawn into it.
  std::shared_ptr<RenderTexture> renderTarget;
};
struct AudioClip : AssetBase {
  float length = 0;  // seconds
  int frequency = 0;
  int channels = 0;
  // Sound made at run time (a video's sound track), as the bytes of a WAV file. When set, backends play these
  // instead of reading the file at path.
  std::shared_ptr<const std::vector<unsigned char>> wav;
};
struct VideoClip : AssetBase {
  float length = 0;  // seconds; filled from the file when a player first opens it
  // The sound track, decoded the first time a player opens the clip (null: none, or not opened yet).
  std::shared_ptr<AudioClip> sound;
  bool soundRead = false;
};
struct FontAsset : AssetBase {};
struct TextureAsset : AssetBase {
  int width = 0;
  int height = 0;
};

// A texture whose pixels are drawn at run time, e.g. by a video player. It is a data asset
// ({ "type": "RenderTexture", "width": 1080, "height": 1920 }); a raw image's texture or an image's sprite that
// names the same file shows it. width and height are the size asked for (0: the size of what is drawn into it).
// Pixels are RGBA, 8 bits each, rows from the top; they are touched on the main thread only.
struct RenderTexture : TextureAsset, RecordBase {
  // Marks the contents as undefined: they are cleared to transparent until the next picture is drawn.
  void DiscardContents();
  // Frees the pixels; the texture is created again when something is drawn into it.
  void Release();
  // Replaces the pixels by swapping in a buffer of (at least) w x h RGBA pixels (the old buffer is handed back in
  // `rgba`, to be reused by the caller). `opaque`: every alpha is 255 (drawn without blending when untinted).
  void SwapPixels(std::vector<unsigned char>& rgba, int w, int h, bool opaque = false);
  bool IsOpaque() const { return _opaque; }
  bool IsCreated() const { return _created; }
  int DiscardCount() const { return _discardCount; }
  int ReleaseCount() const { return _releaseCount; }
  const std::vector<unsigned char>& Pixels() const { return _pixels; }
  int PixelWidth() const { return _pixelWidth; }
  int PixelHeight() const { return _pixelHeight; }
  // Changes whenever the pixels change (renderers upload again when it differs from what they hold).
  uint64_t Version() const { return _version; }
  // The pixel at (x, y), y from the top, as 0xRRGGBBAA; 0 outside.
  uint32_t PixelAt(int x, int y) const;
  static void Describe(TypeBuilder<RenderTexture>& t);

 private:
  std::vector<unsigned char> _pixels;
  int _pixelWidth = 0;
  int _pixelHeight = 0;
  uint64_t _version = 0;
  bool _opaque = false;
  int _discardCount = 0;
  int _releaseCount = 0;
  bool _created = false;
};

class AssetStore {
 public:
  using Loader = std::function<Result<std::shared_ptr<void>>(const std::string& fullPath, const std::string& path)>;

  explicit AssetStore(std::string root = ".");
  const std::string& Root() const { return _root; }
  void SetRoot(std::string root) { _root = std::move(root); }
  std::string FullPath(const std::string& path) const;

  template <class T>
  Result<std::shared_ptr<T>> Load(const std::string& path) {
    auto r = LoadErased(typeid(T), path);
    if (!r) return r.GetError();
    return std::static_pointer_cast<T>(r.Value());
  }
  // Load without the type at compile time (the asset as its own type behind void).
  Result<std::shared_ptr<void>> LoadOfType(std::type_index type, const std::string& path) {
    return LoadErased(type, path);
  }
  void SetLoader(std::type_index type, Loader loader) { _loaders[type] = std::move(loader); }
  // The loader of a type (empty when there is none).
  Loader GetLoader(std::type_index type) const {
    auto it = _loaders.find(type);
    return it == _loaders.end() ? Loader() : it->second;
  }
  // Adds an asset made in code (tests, generated content).
  void Put(std::type_index type, const std::string& path, std::shared_ptr<void> asset);
  void Clear() { _cache.clear(); }
  size_t CachedCount() const { return _cache.size(); }

 private:
  std::string _root;
  std::map<std::type_index, Loader> _loaders;
  std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> _cache;
  Result<std::shared_ptr<void>> LoadErased(std::type_index type, const std::string& path);
  Result<std::shared_ptr<void>> LoadDataAsset(std::type_index type, const std::string& path);
};

// A reference to an asset from a field.
template <class T>
class Asset {
 public:
  Asset() = default;
  Asset(std::shared_ptr<T> p) : _p(std::move(p)) {}
  T* Get() const { return _p.get(); }
  T* operator->() const { return _p.get(); }
  explicit operator bool() const { return static_cast<bool>(_p); }
  const std::shared_ptr<T>& Shared() const { return _p; }
  bool operator==(const Asset& o) const { return _p == o._p; }

 private:
  std::shared_ptr<T> _p;
};

bool ReadAssetPath(JsonView j, std::string* path, LoadContext& ctx);
// Copies in memory (ctx.carriedAssets set): an asset travels as {"$asset": n}, an entry of the table.
bool ReadCarriedAsset(JsonView j, LoadContext& ctx, std::shared_ptr<void>* out);
bool WriteCarriedAsset(std::shared_ptr<void> asset, Json& out, SaveContext& ctx);
std::string AssetPathOf(const void* asset, std::type_index type);

template <class T>
struct FieldCodec<Asset<T>> {
  static std::string Describe() { return "asset<" + DemangledTypeName(typeid(T)) + ">"; }
  static bool Read(Asset<T>& out, JsonView j, LoadContext& ctx) {
    out = Asset<T>();
    std::shared_ptr<void> carried;
    if (ReadCarriedAsset(j, ctx, &carried)) {
      out = Asset<T>(std::static_pointer_cast<T>(carried));
      return true;
    }
    std::string path;
    if (!ReadAssetPath(j, &path, ctx)) return false;
    if (path.empty()) return true;
    if (!ctx.assets) {
      ctx.Fail("no asset store to load \"" + path + "\"");
      return false;
    }
    auto r = ctx.assets->Load<T>(path);
    if (!r) {
      ctx.Fail(r.ErrorMessage());
      return false;
    }
    out = Asset<T>(r.Value());
    return true;
  }
  static void Write(const Asset<T>& v, Json& out, SaveContext& ctx) {
    if (!v) {
      jsonv::SetNull(out);
      return;
    }
    if (WriteCarriedAsset(std::static_pointer_cast<void>(v.Shared()), out, ctx)) return;
    if constexpr (std::is_base_of_v<AssetBase, T>) jsonv::SetString(out, v->path);
    else jsonv::SetString(out, AssetPathOf(v.Get(), typeid(T)));
  }
};

// The path a data asset was loaded from (records only).
void RememberDataAssetPath(const void* asset, std::string path);

}  // namespace zr
