/*
 * Casts rays from a camera's screen points and checks which box or sphere collider is hit and at
 * what distance. The fixture makes an empty scene, a 1000 by 2000 screen and a tagged camera left
 * at the origin, so the screen point (500, 1000) gives a ray straight along z. The tests place
 * colliders around that axis, then disable, deactivate, turn or scale them and cast again.
 */
#include <gtest/gtest.h>

#include "platform/runtime/Engine.h"
#include "platform/ui/Input.h"
#include "platform/world/World.h"

namespace zr {
namespace {

struct WorldFixture : ::testing::Test {
  Engine engine;
  Camera* camera = nullptr;
  void SetUp() override {
    engine.Scenes().CreateEmptySceneNow("Test");
    engine.Service<ScreenInfo>() = ScreenInfo{1000, 2000, 300};
    SceneObject* cam = engine.CreateObject("Camera");
    cam->SetTag("MainCamera");
    camera = cam->AddComponent<Camera>();
  }
  BoxCollider* Box(const std::string& name, Vec3 pos) {
    SceneObject* o = engine.CreateObject(name);
    o->GetTransform().SetPosition(pos);
    return o->AddComponent<BoxCollider>();
  }
};

TEST_F(WorldFixture, CentreRayHitsTheNearestEnabledColliderOnActiveObjects) {
  ASSERT_EQ(Camera::Main(), camera);
  BoxCollider* far = Box("Far", {0, 0, 10});
  BoxCollider* near = Box("Near", {0, 0, 5});
  Ray ray = camera->RayFromScreenPoint({500, 1000});
  EXPECT_NEAR(ray.direction.z, 1.0f, 1e-5);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(ray, &hit, 100));
  EXPECT_EQ(hit.collider, near);
  // The box is one unit deep around z = 5, so its front face is at 5 - 0.5 = 4.5.
  EXPECT_NEAR(hit.distance, 4.5f, 1e-4);

  near->SetEnabled(false);
  ASSERT_TRUE(Physics::Raycast(ray, &hit, 100));
  EXPECT_EQ(hit.collider, far);

  far->Owner()->SetActive(false);
  EXPECT_FALSE(Physics::Raycast(ray, &hit, 100));
}

TEST_F(WorldFixture, MaxDistanceAndScreenEdgesFollowTheFieldOfView) {
  Box("Box", {0, 0, 50});
  RaycastHit hit;
  // The front face at 49.5 lies past the limit of 40.
  EXPECT_FALSE(Physics::Raycast(camera->RayFromScreenPoint({500, 1000}), &hit, 40));
  // The top edge of the screen is half the vertical field of view above the axis.
  Ray top = camera->RayFromScreenPoint({500, 2000});
  EXPECT_NEAR(Vec3::Angle(top.direction, {0, 0, 1}), 30.0f, 1e-3);
  EXPECT_GT(top.direction.y, 0);  // y up
}

TEST_F(WorldFixture, RotatedAndScaledCollidersAndSpheres) {
  BoxCollider* box = Box("Wide", {3, 0, 10});
  box->Owner()->GetTransform().SetLocalScale({8, 1, 1});  // reaches x = -1..7
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(camera->RayFromScreenPoint({500, 1000}), &hit, 100));
  EXPECT_EQ(hit.collider, box);
  // The long side now runs along z and the box spans x 2.5..3.5, so a ray at x = 0 misses.
  box->Owner()->GetTransform().SetEulerAngles({0, 90, 0});  // now thin along x
  EXPECT_FALSE(Physics::Raycast(camera->RayFromScreenPoint({500, 1000}), &hit, 100));

  SceneObject* ball = engine.CreateObject("Ball");
  ball->GetTransform().SetPosition({0, 0, 20});
  ball->AddComponent<SphereCollider>()->SetRadius(2);
  ASSERT_TRUE(Physics::Raycast(camera->RayFromScreenPoint({500, 1000}), &hit, 100));
  EXPECT_EQ(hit.object, ball);
  EXPECT_NEAR(hit.distance, 18.0f, 1e-3);
}

}  // namespace
}  // namespace zr
