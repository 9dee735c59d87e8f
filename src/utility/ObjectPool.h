#pragma once
// The object pool: well-known scene objects of a level handed out by type.
//
// Each cache component holds one object. ObjectPool (kept across scene loads) registers the caches listed in
// its scene setting `_objectPool` at creation and answers GetSpecificObject<T>() from them.
//
// Caches whose object belongs to a later subsystem (the item detail view, the inventory bar, the sound player,
// the slide-image sequence player, the look-position collector) hold the tagged scene object and, on it, the
// component registered under that subsystem's type name ("ItemDetailImage", "InventoryController",
// "SoundController", "SlideImage", "LookPositionCollector"). The typed getter GetObject<T>() casts that
// component, so the subsystem's C++ type plugs in by registering its component under the name.
//
// In scene files `_objectPool` lists objects; each entry is the first cache component on that object, so each
// cache sits on an object of its own (usually children of the pool's object, which move along when the pool is
// kept across loads).
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/Object.h"
#include "platform/video/VideoPlayer.h"
#include "utility/PersistentSingleton.h"

namespace zr {

template <class T>
class TypeBuilder;

class IObjectCache {
 public:
  virtual ~IObjectCache() = default;
  // Looks the object up if it is not held yet.
  virtual void Cache() = 0;

  // The held object as a T (T may be SceneObject for the object itself), or null; looks it up first when
  // nothing is held.
  template <class T>
  T* GetObject() {
    if (!HeldObject() || !HeldComponent()) Cache();
    if constexpr (std::is_same_v<T, SceneObject>) {
      return HeldObject();
    } else {
      Component* held = HeldComponent();
      return held ? dynamic_cast<T*>(held) : nullptr;
    }
  }

  // The scene object of the held object and the held component (null when nothing is held).
  virtual SceneObject* HeldObject() const = 0;
  virtual Component* HeldComponent() const = 0;
};

// The common base component of the caches.
class ObjectCacheBase : public Component, public IObjectCache {
 public:
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<ObjectCacheBase>&) {}
};

// A cache that finds the object tagged `tag` and holds the component registered as `typeName` on it.
class TaggedObjectCache : public ObjectCacheBase {
 public:
  TaggedObjectCache(std::string tag, std::string typeName) : _tag(std::move(tag)), _typeName(std::move(typeName)) {}
  void Cache() override;
  SceneObject* HeldObject() const override { return _object.Get(); }
  Component* HeldComponent() const override { return _component.Get(); }
  const std::string& Tag() const { return _tag; }
  const std::string& HeldTypeName() const { return _typeName; }

 protected:
  Ref<SceneObject> _object;
  Ref<Component> _component;

 private:
  std::string _tag;
  std::string _typeName;
};

// The first component on `object` that is of the registered type `typeName` (or derives from it); null when
// the type is not registered or the object has none.
Component* FindRegisteredComponent(SceneObject* object, const std::string& typeName);

class ObjectCache_ItemDetailImage : public TaggedObjectCache {
 public:
  ObjectCache_ItemDetailImage() : TaggedObjectCache("ItemDetailImage", "ItemDetailImage") {}
};

class ObjectCache_InventoryController : public TaggedObjectCache {
 public:
  ObjectCache_InventoryController() : TaggedObjectCache("Inventory", "InventoryController") {}
};

class ObjectCache_SoundController : public TaggedObjectCache {
 public:
  ObjectCache_SoundController() : TaggedObjectCache("SoundController", "SoundController") {}
};

// The slide-image sequence player, when the level has one.
class ObjectCache_SlideImage : public TaggedObjectCache {
 public:
  ObjectCache_SlideImage() : TaggedObjectCache("SlideImage", "SlideImage") {}
};

// A video player set in the scene (`_videoPlayer`); Cache() has nothing to look up.
class VideoPlayerCacheBase : public ObjectCacheBase {
 public:
  void Cache() override {}
  SceneObject* HeldObject() const override { return _videoPlayer ? _videoPlayer->Owner() : nullptr; }
  Component* HeldComponent() const override { return _videoPlayer.Get(); }
  VideoPlayer* Player() const { return _videoPlayer.Get(); }
  void SetPlayer(VideoPlayer* player) { _videoPlayer.Reset(player); }
  static void Describe(TypeBuilder<VideoPlayerCacheBase>& t);

 protected:
  Ref<VideoPlayer> _videoPlayer;
};

// The full-screen video player.
class ObjectCache_VideoPlayer : public VideoPlayerCacheBase {
 public:
  static void Describe(TypeBuilder<ObjectCache_VideoPlayer>& t);
};

// The cut-scene video player.
class ObjectCache_Cutscene : public VideoPlayerCacheBase {
 public:
  static void Describe(TypeBuilder<ObjectCache_Cutscene>& t);
};

// The look-position collector of 3D levels, set in the scene (`_lookPositionCollector`, its scene object); the
// held component is the one registered as "LookPositionCollector" on it.
class ObjectCache_LookPosCollector : public ObjectCacheBase {
 public:
  void Cache() override;
  SceneObject* HeldObject() const override { return _lookPositionCollector.Get(); }
  Component* HeldComponent() const override { return _component.Get(); }
  void SetCollectorObject(SceneObject* object) {
    _lookPositionCollector.Reset(object);
    _component.Reset();
  }
  static void Describe(TypeBuilder<ObjectCache_LookPosCollector>& t);

 private:
  Ref<SceneObject> _lookPositionCollector;
  Ref<Component> _component;
};

class ObjectPool : public PersistentSingleton<ObjectPool> {
 public:
  // The object of the first registered cache whose GetObject<T>() is not null, or null.
  template <class T>
  T* GetSpecificObject() {
    for (auto& cache : _cacheList)
      if (IObjectCache* c = cache.Get())
        if (T* t = c->template GetObject<T>()) return t;
    return nullptr;
  }
  // GetObject<T>() of the first registered cache that is a TCache, or null.
  template <class T, class TCache>
  T* GetSpecificObject() {
    for (auto& cache : _cacheList)
      if (auto* c = dynamic_cast<TCache*>(cache.Get())) return c->template GetObject<T>();
    return nullptr;
  }

  // Scene setting before creation (code-built levels and tests).
  void AddCacheEntry(ObjectCacheBase* cache) { _objectPool.emplace_back(cache); }
  size_t PendingEntryCount() const { return _objectPool.size(); }
  size_t CacheCount() const { return _cacheList.size(); }

  void OnCreate() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<ObjectPool>& t);

 private:
  std::vector<Ref<ObjectCacheBase>> _objectPool;
  std::vector<Ref<IObjectCache>> _cacheList;
};

}  // namespace zr
