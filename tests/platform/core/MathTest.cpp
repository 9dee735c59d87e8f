// The maths the game relies on: Euler angles in [0, 360) that round-trip for single-axis rotations,
// RotateTowards, transforms through a parent.
#include "platform/core/Math.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TestWorld.h"

namespace zr::test {
namespace {

constexpr float ANGLE_TOLERANCE = 1e-3f;

// Distance between two angles on the circle, in degrees.
float CircleDistance(float a, float b) {
  // Takes the shorter way round, so angles on either side of zero count as close: 359 and 1 differ
  // by 358, and 360 - 358 gives 2.
  float d = std::fabs(WrapDegrees(a) - WrapDegrees(b));
  return std::min(d, 360.0f - d);
}

struct AxisCase {
  int axis;  // 0 x, 1 y, 2 z
  float degrees;
};
// Builds names such as "XMinus45" for {0, -45}. The sign is spelled out because test names may
// hold only letters, digits and underscores, and each name in the suite must be unique.
std::string AxisCaseName(const ::testing::TestParamInfo<AxisCase>& info) {
  const char* axes = "XYZ";
  float d = info.param.degrees;
  return std::string(1, axes[info.param.axis]) + (d < 0 ? "Minus" : "") + std::to_string(static_cast<int>(std::fabs(d)));
}

class SingleAxisEuler : public ::testing::TestWithParam<AxisCase> {};

TEST_P(SingleAxisEuler, ReportsTheAngleWrappedInto0To360AndRoundTrips) {
  const AxisCase& c = GetParam();
  // The chosen axis is set by indexing from x, and the loop below reads the result the same way.
  // Both need x, y and z to lie next to each other in this order.
  Vec3 e{};
  (&e.x)[c.axis] = c.degrees;
  Quat q = Quat::Euler(e);
  Vec3 got = q.EulerAngles();
  for (int i = 0; i < 3; ++i) {
    float v = (&got.x)[i];
    EXPECT_GE(v, 0.0f) << "component " << i;
    // The upper bound is strict. A tiny negative angle with 360 added can round to exactly 360,
    // which has to be reported as 0.
    EXPECT_LT(v, 360.0f) << "component " << i;
    // The expected angle is the input brought into range, so 400 becomes 40, -90 becomes 270 and
    // 720 becomes 0. The other two axes must stay at zero.
    float want = i == c.axis ? WrapDegrees(c.degrees) : 0.0f;
    EXPECT_LT(CircleDistance(v, want), ANGLE_TOLERANCE) << "component " << i << " is " << v << ", expected " << want;
  }
  EXPECT_LT(Quat::Angle(Quat::Euler(got), q), 0.01f);
}

// x is reported in [-90, 90] (as [270, 360) and [0, 90]) by the convention, so it round-trips on that range.
INSTANTIATE_TEST_SUITE_P(
    Euler, SingleAxisEuler,
    ::testing::Values(AxisCase{0, 0}, AxisCase{0, 30}, AxisCase{0, 89}, AxisCase{0, 90}, AxisCase{0, 270},
                      AxisCase{0, 300}, AxisCase{0, 359}, AxisCase{0, -45}, AxisCase{1, 30}, AxisCase{1, 90},
                      AxisCase{1, 179}, AxisCase{1, 180}, AxisCase{1, 181}, AxisCase{1, 270}, AxisCase{1, 359},
                      AxisCase{1, -90}, AxisCase{1, 400}, AxisCase{1, 720}, AxisCase{2, 1}, AxisCase{2, 45},
                      AxisCase{2, 135}, AxisCase{2, 180}, AxisCase{2, 225}, AxisCase{2, 300}, AxisCase{2, 359},
                      AxisCase{2, -10}, AxisCase{2, -360}),
    AxisCaseName);

// A turn of 120 about x lies outside the reported range of x, so it comes back as x = 180 - 120 =
// 60 with y and z both at 180. The numbers differ, but the rotation is the same.
TEST(Euler, XBeyond90IsReportedAsAnEquivalentRotationInRange) {
  Quat q = Quat::Euler({120, 0, 0});
  Vec3 got = q.EulerAngles();
  EXPECT_LT(Quat::Angle(Quat::Euler(got), q), 0.01f);
  EXPECT_LT(CircleDistance(got.x, 60), ANGLE_TOLERANCE);
  EXPECT_LT(CircleDistance(got.y, 180), ANGLE_TOLERANCE);
  EXPECT_LT(CircleDistance(got.z, 180), ANGLE_TOLERANCE);
}

TEST(Euler, CombinedRotationsRoundTripThroughTheConvention) {
  for (Vec3 e : {Vec3{10, 20, 30}, Vec3{-30, 200, 90}, Vec3{45, 45, 45}, Vec3{80, 350, 10}}) {
    Quat q = Quat::Euler(e);
    Vec3 got = q.EulerAngles();
    // Compares the rotations and not the angles, since one rotation can be written as more than
    // one set of angles.
    EXPECT_LT(Quat::Angle(Quat::Euler(got), q), 0.01f) << e.x << "," << e.y << "," << e.z;
    for (float v : {got.x, got.y, got.z}) {
      EXPECT_GE(v, 0.0f);
      EXPECT_LT(v, 360.0f);
    }
  }
}

TEST(Euler, ZThenXThenYIsTheOrderOfApplication) {
  Vec3 e{90, 90, 0};
  // The right-hand factor is applied first, so this turns about x and then about y. With 90 on
  // both axes, the reverse order would give a different rotation.
  Quat composed = Quat::AngleAxis(e.y, Vec3::Up()) * Quat::AngleAxis(e.x, Vec3::Right());
  EXPECT_LT(Quat::Angle(Quat::Euler(e), composed), 0.01f);
  Vec3 f = Quat::Euler({0, 90, 0}) * Vec3::Forward();
  EXPECT_NEAR(f.x, 1, 1e-5);
  EXPECT_NEAR(f.z, 0, 1e-5);
}

// The expected angle is the smaller of the step and the whole way: 30 of 90 gives 30, while 500 of
// 90 stops at 90.
struct TowardsCase {
  Vec3 from, to;
  float maxDegrees;
  float expectedAngleFromStart;
};

TEST(RotateTowards, StepsByAtMostTheGivenAngleAndStopsOnTheTarget) {
  // Two rows check that the shorter way is taken. From 350 to 10 is 20 degrees across zero, and
  // from 10 to 200 is 170 and not 190.
  for (TowardsCase c : {TowardsCase{{0, 0, 0}, {0, 90, 0}, 30, 30}, TowardsCase{{0, 0, 0}, {0, 90, 0}, 90, 90},
                        TowardsCase{{0, 0, 0}, {0, 90, 0}, 500, 90}, TowardsCase{{0, 0, 0}, {0, 90, 0}, 0, 0},
                        TowardsCase{{0, 0, 350}, {0, 0, 10}, 5, 5}, TowardsCase{{30, 0, 0}, {30, 0, 0}, 10, 0},
                        TowardsCase{{0, 10, 0}, {0, 200, 0}, 45, 45}}) {
    Quat from = Quat::Euler(c.from), to = Quat::Euler(c.to);
    Quat r = Quat::RotateTowards(from, to, c.maxDegrees);
    const float total = Quat::Angle(from, to);
    EXPECT_NEAR(Quat::Angle(from, r), c.expectedAngleFromStart, 0.05f) << c.maxDegrees;
    // The angle already turned and the angle left must add up to the whole, which puts the result
    // on the direct path. For 10 to 200 with a step of 45, that leaves 125.
    EXPECT_NEAR(Quat::Angle(r, to), total - c.expectedAngleFromStart, 0.05f) << c.maxDegrees;
  }
  // Repeated steps reach the target and stay there.
  Quat q = Quat::Identity(), target = Quat::Euler({0, 0, 100});
  int steps = 0;
  // The loop ends only when the angle is exactly 0, so the last step has to land on the target
  // itself. The cap stops a rotation that never quite gets there.
  while (Quat::Angle(q, target) > 0 && steps < 100) {
    q = Quat::RotateTowards(q, target, 7);
    ++steps;
  }
  // Fourteen steps of 7 make 98, and the fifteenth covers the remaining 2.
  EXPECT_EQ(steps, 15);
  EXPECT_LT(Quat::Angle(q, target), 1e-3f);
  EXPECT_LT(CircleDistance(q.EulerAngles().z, 100), ANGLE_TOLERANCE);
}

TEST(Transform, WorldAnglesAndPositionsGoThroughTheParent) {
  TestWorld world;
  SceneObject* dial = world.Make("Dial");
  SceneObject* needle = world.Make("Needle", dial);
  dial->GetTransform().SetLocalEulerAngles({0, 0, 40});
  dial->GetTransform().SetLocalPosition({10, 0, 0});
  needle->GetTransform().SetLocalEulerAngles({0, 0, -10});
  needle->GetTransform().SetLocalPosition({1, 0, 0});
  // The local angle was set as -10 and reads back as 350. Seen from the world it is 40 - 10 = 30.
  EXPECT_NEAR(needle->GetTransform().LocalEulerAngles().z, 350, ANGLE_TOLERANCE);
  EXPECT_NEAR(needle->GetTransform().EulerAngles().z, 30, ANGLE_TOLERANCE);
  Vec3 p = needle->GetTransform().Position();
  // The needle sits one unit along the dial's own x axis, which is turned by 40 degrees, so the
  // offset is rotated before the dial's position is added.
  EXPECT_NEAR(p.x, 10 + std::cos(40 * DEG_TO_RAD), 1e-5);
  EXPECT_NEAR(p.y, std::sin(40 * DEG_TO_RAD), 1e-5);

  // Sets the world angle, so the local one has to make up the difference to the dial: 100 - 40 =
  // 60.
  needle->GetTransform().SetEulerAngles({0, 0, 100});
  EXPECT_NEAR(needle->GetTransform().LocalEulerAngles().z, 60, ANGLE_TOLERANCE);
  needle->GetTransform().SetPosition({0, 0, 5});
  Vec3 back = needle->GetTransform().Position();
  EXPECT_NEAR(back.x, 0, 1e-4);
  EXPECT_NEAR(back.z, 5, 1e-4);

  SceneObject* shelf = world.Make("Shelf");
  shelf->GetTransform().SetLocalScale({2, 2, 2});
  // Keeping the world pose under a parent of scale 2 halves the local position, so z = 5 is stored
  // as 2.5. The last check of this test relies on that value.
  needle->SetParent(shelf, true);
  Vec3 kept = needle->GetTransform().Position();
  EXPECT_NEAR(kept.x, 0, 1e-4);
  EXPECT_NEAR(kept.z, 5, 1e-4);
  EXPECT_NEAR(needle->GetTransform().EulerAngles().z, 100, ANGLE_TOLERANCE);
  needle->SetParent(dial, false);
  EXPECT_NEAR(needle->GetTransform().LocalPosition().z, 2.5f, 1e-4) << "keep-local keeps the local pose";
}

TEST(Transform, LookAtFacesThePoint) {
  TestWorld world;
  SceneObject* cam = world.Make("Camera");
  cam->GetTransform().SetPosition({0, 0, -10});
  // The target differs from the camera's position only by 10 along x, so the camera must face +x,
  // which is a turn of 90 about y.
  cam->GetTransform().LookAt({10, 0, -10});
  Vec3 f = cam->GetTransform().Forward();
  EXPECT_NEAR(f.x, 1, 1e-5);
  EXPECT_NEAR(f.y, 0, 1e-5);
  EXPECT_NEAR(f.z, 0, 1e-5);
  EXPECT_LT(CircleDistance(cam->GetTransform().EulerAngles().y, 90), ANGLE_TOLERANCE);
}

TEST(VectorMaths, AngleLerpAndNormaliseAsTheGameUsesThem) {
  EXPECT_NEAR(Vec3::Angle({1, 0, 0}, {0, 1, 0}), 90, 1e-4);
  EXPECT_NEAR(Vec3::Angle({1, 0, 0}, {1, 0, 0}), 0, 1e-2);
  // A zero vector has no direction, so the answer is fixed at 0 and not left to a division by its
  // length. Normalized() below likewise returns a zero vector unchanged.
  EXPECT_EQ(Vec3::Angle({0, 0, 0}, {1, 0, 0}), 0);
  EXPECT_EQ(Vec3::Lerp({0, 0, 0}, {10, 0, 0}, 2), (Vec3{10, 0, 0})) << "clamped";
  EXPECT_EQ(Vec3::Lerp({0, 0, 0}, {10, 0, 0}, -1), (Vec3{0, 0, 0}));
  EXPECT_EQ(Vec3{}.Normalized(), (Vec3{}));
  EXPECT_FLOAT_EQ(Vec2::Cross({1, 0}, {0, 1}), 1);
  // Negative zero must stay at zero and not be moved up to 360, which lies outside the range.
  EXPECT_FLOAT_EQ(WrapDegrees(-0.0f), 0);
  EXPECT_FLOAT_EQ(WrapDegrees(720.5f), 0.5f);
}

}  // namespace
}  // namespace zr::test
