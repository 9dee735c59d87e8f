// The object pool and its caches.
#include <gtest/gtest.h>

#include "UtilityWorld.h"
#include "platform/scene/Registry.h"
#include "utility/ObjectPool.h"

namespace zr::test {
namespace {

// A pooled component of a later subsystem, registered under its own name, and a cache for it.
class PooledThing : public Component {
 public:
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
};
// The second name must match the one registered in the ObjectPoolTest constructor, as the cache
// finds its component by that name.
class PooledThingCache : public TaggedObjectCache {
 public:
  PooledThingCache() : TaggedObjectCache("PooledTag", "TestPooledThing") {}
};

class ObjectPoolTest : public UtilityTest {
 protected:
  ObjectPoolTest() {
    auto& r = TypeRegistry::Instance();
    // The registry outlives the fixture, which is built anew for each test; the check keeps the
    // type from being registered a second time.
    if (!r.Find("TestPooledThing")) r.Component<PooledThing>("TestPooledThing");
  }
  // A pool whose scene setting lists the caches, created after them.
  ObjectPool* MakePool(std::vector<ObjectCacheBase*> caches) {
    // The entries are added in the Attach callback because the pool reads its list while it is
    // being created; once MakePool returns, nothing is pending any more.
    return Attach<ObjectPool>(Make("Pool"), [&](ObjectPool& p) {
      for (auto* c : caches) p.AddCacheEntry(c);
    });
  }
  // Puts a player and its cache on one new object. The cache is returned and the player goes out
  // through the pointer, which must not be null, so that a test can tell which player the pool
  // answered.
  template <class Cache>
  Cache* MakeVideoCache(const std::string& name, VideoPlayer** player) {
    SceneObject* o = Make(name);
    *player = o->AddComponent<VideoPlayer>();
    auto* cache = o->AddComponent<Cache>();
    cache->SetPlayer(*player);
    return cache;
  }
};

// Two caches hold video players: the type alone gives the player of whichever comes first in the setting.
class VideoCacheOrderTest : public ObjectPoolTest, public ::testing::WithParamInterface<bool> {};

TEST_P(VideoCacheOrderTest, TheVideoPlayerTypeIsAnsweredByTheFirstVideoCache) {
  const bool fullScreenFirst = GetParam();
  VideoPlayer* fullScreen = nullptr;
  VideoPlayer* cutscene = nullptr;
  // The caches are created in the same order in both runs and only the list given to MakePool
  // changes. The answer can therefore depend on the setting alone, not on creation order.
  ObjectCacheBase* a = MakeVideoCache<ObjectCache_VideoPlayer>("Video", &fullScreen);
  ObjectCacheBase* b = MakeVideoCache<ObjectCache_Cutscene>("Cutscene", &cutscene);
  ObjectPool* pool = fullScreenFirst ? MakePool({a, b}) : MakePool({b, a});
  ASSERT_EQ(ObjectPool::Instance(), pool);
  EXPECT_EQ(pool->GetSpecificObject<VideoPlayer>(), fullScreenFirst ? fullScreen : cutscene);
  // Naming the cache picks a particular player whatever the order.
  EXPECT_EQ((pool->GetSpecificObject<VideoPlayer, ObjectCache_VideoPlayer>()), fullScreen);
  EXPECT_EQ((pool->GetSpecificObject<VideoPlayer, ObjectCache_Cutscene>()), cutscene);
  // This cache type is not in the pool. Naming it gives null instead of falling back to one of the
  // two video caches that could answer for the type.
  EXPECT_EQ((pool->GetSpecificObject<VideoPlayer, ObjectCache_SoundController>()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Orders, VideoCacheOrderTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "FullScreenFirst" : "CutsceneFirst"; });

TEST_F(ObjectPoolTest, CreationRegistersTheListedCachesInOrderAndEmptiesTheSetting) {
  VideoPlayer* player = nullptr;
  auto* video = MakeVideoCache<ObjectCache_VideoPlayer>("Video", &player);
  auto* sound = Make("Sound")->AddComponent<ObjectCache_SoundController>();
  // The null stands between two real entries, so a pool that stopped at it would count 1 instead
  // of 2.
  ObjectPool* pool = MakePool({video, nullptr, sound});
  EXPECT_EQ(pool->CacheCount(), 2u);  // the empty entry is skipped
  EXPECT_EQ(pool->PendingEntryCount(), 0u);
  EXPECT_EQ(pool->GetSpecificObject<VideoPlayer>(), player);
  // Asking for a SceneObject gives the object that carries the held component, here that of the
  // first cache in the list.
  EXPECT_EQ(pool->GetSpecificObject<SceneObject>(), player->Owner());
  EXPECT_EQ(pool->GetSpecificObject<Image>(), nullptr);
}

TEST_F(ObjectPoolTest, TaggedCacheFindsItsObjectWhenFirstAskedAndKeepsIt) {
  auto* cache = Make("Cache")->AddComponent<PooledThingCache>();
  ObjectPool* pool = MakePool({cache});
  // The failed search must not be remembered: the same question finds the component below, once a
  // tagged object exists.
  EXPECT_EQ(pool->GetSpecificObject<PooledThing>(), nullptr);  // nothing tagged yet

  SceneObject* holder = Make("Holder");
  holder->SetTag("PooledTag");
  auto* thing = holder->AddComponent<PooledThing>();
  EXPECT_EQ(pool->GetSpecificObject<PooledThing>(), thing);
  EXPECT_EQ(cache->HeldObject(), holder);

  // The held object stays even when another object takes the tag; a destroyed one is looked up again.
  SceneObject* other = Make("Other");
  other->SetTag("PooledTag");
  auto* otherThing = other->AddComponent<PooledThing>();
  EXPECT_EQ(pool->GetSpecificObject<PooledThing>(), thing);
  // No frame passes between the destruction and the next question, so the cache has to notice at
  // once that its object is gone. Only "Other" carries the tag now.
  engine.Destroy(holder);
  EXPECT_EQ(pool->GetSpecificObject<PooledThing>(), otherThing);
}

TEST_F(ObjectPoolTest, TaggedCacheHoldsOnlyTheComponentOfItsRegisteredType) {
  SceneObject* holder = Make("Holder");
  holder->SetTag("PooledTag");
  holder->AddComponent<VideoPlayer>();  // on the tagged object, but not what the cache holds
  auto* cache = Make("Cache")->AddComponent<PooledThingCache>();
  ObjectPool* pool = MakePool({cache});
  EXPECT_EQ(pool->GetSpecificObject<VideoPlayer>(), nullptr);
  // The tagged object exists by now but lacks the component, and that gives null too.
  EXPECT_EQ(pool->GetSpecificObject<PooledThing>(), nullptr);
  auto* thing = holder->AddComponent<PooledThing>();  // added later: picked up on the next question
  EXPECT_EQ(pool->GetSpecificObject<PooledThing>(), thing);
}

TEST_F(ObjectPoolTest, CachesOfLaterSubsystemsLookForTheirTagsAndTypeNames) {
  struct Case {
    TaggedObjectCache* cache;
    const char* tag;
    const char* type;
  };
  // All four caches can share one object, because they search by tag and do not look at their own
  // owner.
  SceneObject* o = Make("Caches");
  const Case cases[] = {
      {o->AddComponent<ObjectCache_ItemDetailImage>(), "ItemDetailImage", "ItemDetailImage"},
      {o->AddComponent<ObjectCache_InventoryController>(), "Inventory", "InventoryController"},
      {o->AddComponent<ObjectCache_SoundController>(), "SoundController", "SoundController"},
      {o->AddComponent<ObjectCache_SlideImage>(), "SlideImage", "SlideImage"},
  };
  // The tag and the type name are separate keys and may differ: the inventory cache looks for the
  // tag "Inventory" but the type "InventoryController".
  for (const auto& c : cases) {
    EXPECT_EQ(c.cache->Tag(), c.tag);
    EXPECT_EQ(c.cache->HeldTypeName(), c.type);
    // Called directly, without a pool, to show that a search with no result leaves the cache
    // empty.
    c.cache->Cache();
    EXPECT_EQ(c.cache->HeldObject(), nullptr) << c.tag;  // nothing carries the tag: the cache holds nothing
  }
}

TEST_F(ObjectPoolTest, DuplicatePoolIsDestroyedAndTheFirstKeepsAnswering) {
  VideoPlayer* player = nullptr;
  auto* video = MakeVideoCache<ObjectCache_VideoPlayer>("Video", &player);
  ObjectPool* first = MakePool({video});
  // The second pool lists the same cache, so the player found below does not tell the pools apart;
  // the Instance() check does that.
  ObjectPool* second = MakePool({video});
  // The pool is gone as soon as MakePool returns, with no frame in between. The pointer is used
  // here only to ask that.
  EXPECT_TRUE(second->IsGone());
  EXPECT_EQ(ObjectPool::Instance(), first);
  EXPECT_EQ(ObjectPool::Instance()->GetSpecificObject<VideoPlayer>(), player);
}

TEST_F(ObjectPoolTest, PoolAndCachesLoadFromASceneFile) {
  // The setting lists Cutscene before Video, while the children stand the other way round, so the
  // expected cutscene player proves that the setting decides. The pool also names children defined
  // after it, and the caches name players under a later root object, so references can only be
  // resolved once all the objects exist.
  auto errors = LoadSceneText(R"({ "objects": [
    { "name": "Pool", "components": [ { "type": "ObjectPool", "_objectPool": ["Pool/Cutscene", "Pool/Video"] } ],
      "children": [
        { "name": "Video", "components": [ { "type": "ObjectCache_VideoPlayer", "_videoPlayer": "Players/Full" } ] },
        { "name": "Cutscene", "components": [ { "type": "ObjectCache_Cutscene", "_videoPlayer": "Players/Cut" } ] },
        { "name": "Look", "components": [ { "type": "ObjectCache_LookPosCollector", "_lookPositionCollector": "Players" } ] }
      ] },
    { "name": "Players", "children": [
        { "name": "Full", "components": [ { "type": "VideoPlayer" } ] },
        { "name": "Cut", "components": [ { "type": "VideoPlayer" } ] } ] }
  ] })");
  ASSERT_TRUE(errors.empty()) << errors.front();
  ObjectPool* pool = ObjectPool::Instance();
  ASSERT_NE(pool, nullptr);
  SceneObject* cut = engine.Find("Cut");
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(pool->GetSpecificObject<VideoPlayer>(), cut->GetComponent<VideoPlayer>());
  // The pool and its children are kept across loads; the players stay in the level.
  EXPECT_EQ(pool->Owner()->GetScene(), engine.Scenes().PersistentScene());
  // Only the pool's own tree moves to the persistent scene; being referenced by a cache does not
  // take a player along.
  EXPECT_EQ(cut->GetScene(), engine.ActiveScene());
}

TEST_F(ObjectPoolTest, LoadErrorsNameTheObjectAndField) {
  auto errors = LoadSceneText(R"({ "objects": [
    { "name": "Pool", "components": [ { "type": "ObjectPool", "_objectPool": ["Nowhere"] } ] } ] })");
  // Must be an ASSERT, since errors[0] is read next. The checks after it look for parts of the
  // message, which leaves its wording free.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Pool"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("_objectPool"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("Nowhere"), std::string::npos) << errors[0];
}

}  // namespace
}  // namespace zr::test
