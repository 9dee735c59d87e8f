#pragma once
// Shared steps of the container tests that run a delivery system against a loopback server.
#include <chrono>
#include <thread>

#include "container/AssetHandleReleaser.h"
#include <gtest/gtest.h>

#include <memory>

#include "platform/services/AssetDelivery.h"
#include "support/DeliveryContent.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"
#include "support/TestWorld.h"

namespace zr::test {

// Empties the static registry of delivery handles, so no handle of one test reaches the next.
inline void ClearHandleRegistry() {
  using Handle = AssetHandleReleaser::Handle;
  Handle::LocationsHandles.clear();
  Handle::SpriteAtlasHandles.clear();
  Handle::LongHandles.clear();
  Handle::BooleanHandles.clear();
  Handle::Handles.clear();
  Handle::Instances.clear();
}

// Steps frames (real time passes for the worker) until the system has nothing pending, or 20 s have passed,
// then three more; gives what is still pending.
inline size_t SettleDeliveries(TestWorld& world, AssetDeliverySystem* system) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (system && !system->IsIdle() && std::chrono::steady_clock::now() < end) {
    world.Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  world.Step(3);
  return system ? system->PendingCount() : 0u;
}

// What each delivery test starts from: a folder, a world, a loopback server with the content it serves, and the
// delivery system the test makes.
class DeliveryTest : public ::testing::Test {
 public:
  TempDir dir;
  TestWorld world;
  LoopbackServer server;
  DeliveryContent content{dir};
  std::shared_ptr<AssetDeliverySystem> system;
};

}  // namespace zr::test
