// The particle system: emission, motion, colour over lifetime, its storage, and how it is drawn.
#include <gtest/gtest.h>

#include "platform/fx/ParticleSystem.h"
#include "platform/render/DrawList.h"
#include "platform/render/Offscreen.h"
#include "platform/render/RenderTestSupport.h"
#include "support/UiTestWorld.h"

namespace zr::test {
namespace {

class ParticleTest : public ::testing::Test {
 protected:
  ParticleTest() { RegisterFxTypes(); }
  // A system on a 100 x 100 rectangle at (400, 800) of a canvas, not yet playing.
  ParticleSystem* Make() {
    canvas = w.MakeCanvas();
    SceneObject* o = w.MakeRect("Dust", canvas->Owner(), {400, 800, 100, 100});
    o->GetTransform().SetPivot({0.5f, 0.5f});
    auto* ps = o->AddComponent<ParticleSystem>();
    ps->Stop();
    ps->Clear();
    return ps;
  }
  void Run(double seconds) {
    for (int i = 0, n = static_cast<int>(std::lround(seconds / UiTestWorld::FRAME)); i < n; ++i) w.engine.Step(UiTestWorld::FRAME);
  }
  UiTestWorld w{1080, 1920};
  Canvas* canvas = nullptr;
};

TEST_F(ParticleTest, EmissionFollowsRateBurstDurationAndLooping) {
  struct Case {
    float rate;
    int burst;
    bool looping;
    double seconds;
    size_t alive;     // lifetime 10 s: nothing dies during the case
    bool emitting;
  };
  const Case cases[] = {
      {10, 0, false, 0.5, 5, true},    // half the loop: half the rate's particles
      {10, 0, false, 1.0, 10, false},  // one loop and no more
      {10, 0, false, 3.0, 10, false},
      {10, 4, false, 1.0, 14, false},  // the burst comes at the start
      {10, 4, true, 2.5, 25 + 12, true},  // a burst at the start of every loop
      {0, 0, true, 2.0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate << " burst " << c.burst << " looping " << c.looping << " for " << c.seconds);
    ParticleSystem* ps = Make();
    ps->SetDuration(1);
    ps->SetRate(c.rate);
    ps->SetBurst(c.burst);
    ps->SetLooping(c.looping);
    ps->SetLifetime(10);
    ps->Play();
    Run(c.seconds);
    EXPECT_EQ(ps->ParticleCount(), c.alive);
    EXPECT_EQ(ps->IsEmitting(), c.emitting);
    ps->Owner()->SetActive(false);
  }
}

TEST_F(ParticleTest, ParticlesMoveWithSpeedAndGravityAndDieAtTheirLifetime) {
  ParticleSystem* ps = Make();
  ps->SetSpreadAngle(0);
  ps->SetStartSpeed(100);
  ps->SetGravity({0, -100, 0});
  ps->SetLifetime(1);
  ps->SetRate(0);
  ps->Play();
  ps->Emit(1);
  Run(0.5);
  ASSERT_EQ(ps->ParticleCount(), 1u);
  const Particle& p = ps->Buffer().particles[0];
  EXPECT_NEAR(p.position.x, 0, 1e-3);
  EXPECT_NEAR(p.position.y, 100 * 0.5 - 50 * 0.25, 1.0);  // 37.5, within the frame step's error
  EXPECT_NEAR(p.velocity.y, 50, 1e-2);
  Run(0.5);
  EXPECT_EQ(ps->ParticleCount(), 0u);
}

TEST_F(ParticleTest, ColourIsTheStartColourTimesTheColourOverLifetime) {
  ParticleSystem* ps = Make();
  ps->SetColorOverLifetime({{1, 1, 1, 1}, {1, 0, 0, 1}, {1, 0, 0, 0}});
  ps->SetStartColor({0.5f, 1, 1, 1});
  ps->SetLifetime(2);
  ps->SetRate(0);
  ps->Play();
  ps->Emit(1);
  ps->SetStartColor({0, 0, 1, 1});  // affects particles emitted later only
  Run(0.5);                          // a quarter of its life: halfway from white to red
  const Particle& p = ps->Buffer().particles[0];
  EXPECT_NEAR(p.color.r, 0.5f, 1e-3);
  EXPECT_NEAR(p.color.g, 0.5f, 1e-2);
  EXPECT_NEAR(p.color.a, 1.0f, 1e-3);
  Run(1.0);  // three quarters: halfway from red to clear red
  EXPECT_NEAR(ps->Buffer().particles[0].color.g, 0.0f, 1e-3);
  EXPECT_NEAR(ps->Buffer().particles[0].color.a, 0.5f, 1e-2);
  ps->Emit(1);
  EXPECT_EQ(ps->Buffer().particles[1].color, (Color{0, 0, 1, 1}));
}

TEST_F(ParticleTest, AtMostMaxParticlesLiveAndRunningFramesKeepTheSameStorage) {
  ParticleSystem* ps = Make();
  ps->SetMaxParticles(50);
  ps->SetRate(500);
  ps->SetLifetime(0.3f);
  ps->Play();
  const Particle* storage = ps->Buffer().particles.data();
  size_t most = 0;
  for (int i = 0; i < 240; ++i) {
    w.engine.Step(UiTestWorld::FRAME);
    most = std::max(most, ps->ParticleCount());
    ASSERT_EQ(ps->Buffer().particles.data(), storage) << "frame " << i;
  }
  EXPECT_EQ(most, 50u);
}

TEST_F(ParticleTest, TheUiDrawsEveryLiveParticleOverItsObject) {
  ParticleSystem* ps = Make();
  ps->SetSpreadAngle(0);
  ps->SetStartSpeed(0);
  ps->SetStartSize(40);
  ps->SetStartColor({1, 0.5f, 0, 1});
  ps->SetRate(0);
  ps->Play();
  ps->Emit(3);
  w.engine.Step(UiTestWorld::FRAME);
  DrawList list = CollectDrawList(w.engine);
  const DrawCommand* cmd = nullptr;
  for (const auto& c : list.commands)
    if (c.kind == DrawKind::Particles) cmd = &c;
  ASSERT_NE(cmd, nullptr);
  EXPECT_EQ(cmd->source, "Canvas/Dust");
  EXPECT_NEAR(cmd->origin.x, 400, 1e-3);  // the object's pivot on the screen
  EXPECT_NEAR(cmd->origin.y, 800, 1e-3);
  EXPECT_EQ(cmd->particles->count, 3u);

  auto target = OffscreenTarget::Create(1080, 1920);
  ASSERT_TRUE(target.Ok()) << target.ErrorMessage();
  target.Value()->Render(list);
  EXPECT_TRUE(render_test::NearColor(target.Value()->PixelAt(400, 800), Color{1, 0.5f, 0, 1}, 0.08f))
      << "centre of the dot";
  EXPECT_TRUE(render_test::NearColor(target.Value()->PixelAt(400, 850), Color{0, 0, 0, 1})) << "outside it";
  EXPECT_EQ(target.Value()->Renderer().Stats().particlesDrawn, 3);
  // Stopped and cleared: nothing is drawn.
  ps->Clear();
  list = CollectDrawList(w.engine);
  for (const auto& c : list.commands) EXPECT_NE(c.kind, DrawKind::Particles);
}

}  // namespace
}  // namespace zr::test
