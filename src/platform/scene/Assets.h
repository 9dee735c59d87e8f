#pragma once
// Assets referenced from content by a path relative to the game folder: pictures, sounds, videos, fonts and
// data assets (records in JSON files). Each asset is loaded once per store and shared.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>

#include "platform/core/Result.h"
#include "platform/scene/FieldCodec.h"

namespace zr {

struct AssetBase {
  virtual ~AssetBase() = default;
  std::string path;  // relative to the game folder
  std::string name;  // file name without extension
};

struct Sprite : AssetBase {
  int width = 0;
  int height = 0;
};
struct AudioClip : AssetBase {
  float length = 0;  // seconds
  int frequency = 0;
  int channels = 0;
};
struct VideoClip : AssetBase {
  float length = 0;
};
struct FontAsset : AssetBase {};
struct TextureAsset : AssetBase {
  int width = 0;
  int height = 0;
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
