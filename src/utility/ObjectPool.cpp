/*
 * Fills the caches that ObjectPool answers from. At creation the pool walks its scene setting,
 * lets each cache look up its object, moves it to the serving list and only then goes through the
 * singleton check. Components are found by registered type name, so this code needs no header of
 * the subsystems that own them. A cache that found nothing stays listed and tries again when
 * GetObject is called.
 */
#include "utility/ObjectPool.h"

#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"

namespace zr {

Component* FindRegisteredComponent(SceneObject* object, const std::string& typeName) {
  if (!object) return nullptr;
  const TypeInfo* info = TypeRegistry::Instance().Find(typeName);
  if (!info || info->kind != TypeKind::Component || !info->fromComponent) return nullptr;
  for (size_t i = 0; i < object->ComponentCount(); ++i) {
    Component* c = object->ComponentAt(i);
    // A non-null result of fromComponent serves as the type test; components already marked gone
    // are passed over.
    if (c && !c->IsGone() && info->fromComponent(c)) return c;
  }
  return nullptr;
}

void TaggedObjectCache::Cache() {
  // The object and its component are guarded separately, so a later call repeats only the lookup
  // that failed. If the tagged object was found but lacked the component, the next call searches
  // just that object.
  if (!_object) {
    Engine* engine = Engine::Current();
    _object.Reset(engine ? engine->FindWithTag(_tag) : nullptr);
  }
  if (_object && !_component) _component.Reset(FindRegisteredComponent(_object.Get(), _typeName));
}

void VideoPlayerCacheBase::Describe(TypeBuilder<VideoPlayerCacheBase>& t) {
  t.Field("_videoPlayer", &VideoPlayerCacheBase::_videoPlayer);
}

void ObjectCache_VideoPlayer::Describe(TypeBuilder<ObjectCache_VideoPlayer>& t) {
  t.Doc("Pool cache of the full-screen video player (scene setting).");
  t.Base<VideoPlayerCacheBase>();
}

void ObjectCache_Cutscene::Describe(TypeBuilder<ObjectCache_Cutscene>& t) {
  t.Doc("Pool cache of the cut-scene video player (scene setting).");
  t.Base<VideoPlayerCacheBase>();
}

void ObjectCache_LookPosCollector::Cache() {
  if (_lookPositionCollector && !_component)
    _component.Reset(FindRegisteredComponent(_lookPositionCollector.Get(), "LookPositionCollector"));
}

void ObjectCache_LookPosCollector::Describe(TypeBuilder<ObjectCache_LookPosCollector>& t) {
  t.Doc("Pool cache of the look-position collector (scene setting: its scene object).");
  t.Field("_lookPositionCollector", &ObjectCache_LookPosCollector::_lookPositionCollector);
}

void ObjectPool::Describe(TypeBuilder<ObjectPool>& t) {
  t.Doc("Hands out the well-known scene objects of a level by type; kept across scene loads.");
  t.Field("_objectPool", &ObjectPool::_objectPool);
}

void ObjectPool::OnCreate() {
  for (auto& entry : _objectPool) {
    ObjectCacheBase* cache = entry.Get();
    if (!cache) continue;
    cache->Cache();
    // The order of the setting is kept, and it decides which cache GetSpecificObject<T>() asks
    // first.
    _cacheList.emplace_back(static_cast<IObjectCache*>(cache));
  }
  _objectPool.clear();
  // The base comes last because, for a second pool, it destroys this scene object and returns.
  PersistentSingleton<ObjectPool>::OnCreate();
}

}  // namespace zr
