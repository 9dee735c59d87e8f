#include "platform/fx/ParticleSystem.h"
#include "utility/SceneComponents.h"
#include "utility/UtilityWorld.h"

namespace zr::test {
namespace {

class ParticleColorTest : public UtilityTest {};

TEST_F(ParticleColorTest, StartColourStepsThroughTheListEachDurationShareAndWraps) {
  RegisterFxTypes();
  RegisterUtilityTypes();
  auto doc = ParseJsonText(R"({ "objects": [ { "name": "Sparks", "components": [
      { "type": "ParticleSystem", "duration": 3, "startColor": [1, 1, 1, 1] },
      { "type": "ParticleColorOverDuration", "_colorList": [[1, 0, 0, 1], [0, 1, 0, 1], [0, 0, 1, 1]] } ] } ] })",
                           "sparks.json");
  ASSERT_TRUE(doc.Ok()) << doc.ErrorMessage();
  auto built = BuildObjects(doc.Value()["objects"], "sparks.json", nullptr);
  ASSERT_TRUE(built.errors.empty()) << built.errors.front();
  SceneObject* sparks = engine.ActiveScene()->AdoptRoot(built.roots.front());
  engine.ActivateNewSubtree(sparks);
  auto* ps = sparks->GetComponent<ParticleSystem>();
  ASSERT_NE(ps, nullptr);

  struct Step {
    int frames;  // of 0.25 s
    Color expected;
  };
  const Step steps[] = {
      {2, {1, 1, 1, 1}},   // 0.5 s: the first share of 1 s has not passed
      {2, {0, 1, 0, 1}},   // 1 s: the next colour after the first
      {4, {0, 0, 1, 1}},   // 2 s
      {4, {1, 0, 0, 1}},   // 3 s: wraps to the first colour
      {12, {1, 0, 0, 1}},  // 6 s: three more steps land on the first again
  };
  for (const Step& s : steps) {
    for (int i = 0; i < s.frames; ++i) engine.Step(0.25);
    EXPECT_EQ(ps->StartColor(), s.expected) << "after " << engine.Time().elapsed << " s";
  }
  // The particles sent out from now on have that colour.
  engine.Step(0.25);
  const ParticleBuffer& b = ps->Buffer();
  ASSERT_GT(b.count, 0u);
  size_t young = 0;
  for (size_t i = 0; i < b.count; ++i)
    if (b.particles[i].age < 0.125f) {  // sent out in the last frame
      ++young;
      EXPECT_EQ(b.particles[i].startColor, (Color{1, 0, 0, 1}));
    }
  EXPECT_GT(young, 0u);
}

}  // namespace
}  // namespace zr::test
