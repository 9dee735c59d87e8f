#include <gtest/gtest.h>

#include <memory>

#include "platform/core/BlockPool.h"
#include "platform/core/Object.h"

namespace zr::test {
namespace {

struct PooledProbe final : Component {
  static constexpr bool POOLED = true;
  int value = 7;
};

// A pooled component's block holds its shared count too: a weak handle that outlives the component keeps the
// block, which goes back to the pool (and to the next component made) only when the last handle lets go.
TEST(BlockPool, AWeakHandleKeepsItsBlockUntilItLetsGo) {
  auto first = MakeComponentShared<PooledProbe>();
  PooledProbe* firstAddress = first.get();
  std::weak_ptr<const EngineObject> handle = first->weak_from_this();
  first.reset();
  EXPECT_TRUE(handle.expired());
  auto second = MakeComponentShared<PooledProbe>();
  EXPECT_NE(second.get(), firstAddress);
  handle.reset();
  auto third = MakeComponentShared<PooledProbe>();
  EXPECT_EQ(third.get(), firstAddress);
  EXPECT_EQ(third->value, 7);
}

// Objects add pooled components through the same path as any other, and free them with the object.
TEST(BlockPool, AnObjectAddsAndFreesPooledComponents) {
  std::weak_ptr<const EngineObject> handle;
  {
    SceneObject object("Shelf");
    PooledProbe* added = object.AddComponent<PooledProbe>();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(object.GetComponent<PooledProbe>(), added);
    handle = added->weak_from_this();
  }
  EXPECT_TRUE(handle.expired());
}

}  // namespace
}  // namespace zr::test
