// The full-screen fade.
#include <gtest/gtest.h>

#include "UtilityWorld.h"
#include "utility/FadeInOut.h"

namespace zr::test {
namespace {

// Runs fades frame by frame and checks the overlay's alpha, its active state and how often the
// completion runs. The fixture gives each test an inactive overlay and a fader that points at it.
// Alpha moves by speed times scaled frame time, so a whole fade takes 1/speed seconds. The last
// test drives a strategy directly, without the FadeInOut component.
class FadeInOutTest : public UtilityTest {
 protected:
  FadeInOutTest() {
    overlay = MakeImage("Overlay");
    // Inactive at first, so the ActiveSelf() checks prove that starting a fade switches the
    // overlay on.
    overlay->Owner()->SetActive(false);
    fade = Attach<FadeInOut>(Make("Fader"), [&](FadeInOut& f) { f.SetFade(overlay); });
  }
  Image* overlay = nullptr;
  FadeInOut* fade = nullptr;
};

TEST_F(FadeInOutTest, FadeInWithSpeedTwoCoversTheScreenInHalfASecond) {
  int done = 0;
  fade->StartFadeIn(2.0f, [&] { ++done; });
  EXPECT_TRUE(overlay->Owner()->ActiveSelf());
  EXPECT_FLOAT_EQ(overlay->Alpha(), 0.0f);
  // One frame short of the end: 29 steps of 2/60 give 29/30.
  Step(Frames(0.5) - 1);
  EXPECT_EQ(done, 0);
  EXPECT_NEAR(overlay->Alpha(), 29.0f / 30.0f, 1e-4f);
  Step();
  EXPECT_EQ(done, 1);
  EXPECT_FLOAT_EQ(overlay->Alpha(), 1.0f);
  Step(30);
  EXPECT_EQ(done, 1);  // once
  EXPECT_FALSE(fade->CurrentStrategy()->IsFading());
}

TEST_F(FadeInOutTest, FadeOutUncoversAndLeavesTheOverlayActiveAtZero) {
  int done = 0;
  fade->StartFadeOut(4.0f, [&] { ++done; });
  EXPECT_FLOAT_EQ(overlay->Alpha(), 1.0f);
  EXPECT_TRUE(overlay->Owner()->ActiveSelf());
  Step(Frames(0.25) - 1);
  EXPECT_EQ(done, 0);
  Step();
  EXPECT_EQ(done, 1);
  EXPECT_FLOAT_EQ(overlay->Alpha(), 0.0f);
  EXPECT_TRUE(overlay->Owner()->ActiveSelf());
}

TEST_F(FadeInOutTest, FadeOutStartedDuringAFadeInAbandonsTheFadeInCompletion) {
  std::vector<std::string> done;
  fade->StartFadeIn(2.0f, [&] { done.push_back("in"); });
  Step(10);
  // The fade-in is only a third done (10 x 2/60), yet the fade-out starts from 1. The 60 frames
  // that follow are twice what it needs, so a late "in" would show up.
  fade->StartFadeOut(2.0f, [&] { done.push_back("out"); });
  EXPECT_FLOAT_EQ(overlay->Alpha(), 1.0f);  // the fade-out starts from covered
  Step(Frames(1.0));
  EXPECT_EQ(done, std::vector<std::string>{"out"});
  EXPECT_FLOAT_EQ(overlay->Alpha(), 0.0f);
}

TEST_F(FadeInOutTest, ACompletionMayStartTheNextFade) {
  std::vector<std::string> done;
  fade->StartFadeIn(6.0f, [&] {
    done.push_back("in");
    // Started from inside the first fade's completion, so that fade must not overwrite the new one
    // when the callback returns. Alpha is still 1 after this frame.
    fade->StartFadeOut(6.0f, [&] { done.push_back("out"); });
  });
  Step(Frames(1.0 / 6.0));
  EXPECT_EQ(done, std::vector<std::string>{"in"});
  EXPECT_FLOAT_EQ(overlay->Alpha(), 1.0f);
  Step(Frames(1.0 / 6.0));
  EXPECT_EQ(done, (std::vector<std::string>{"in", "out"}));
}

TEST_F(FadeInOutTest, FadeFollowsScaledFrameTime) {
  int done = 0;
  fade->StartFadeIn(1.0f, [&] { ++done; });
  world.StepTimes(60, 0.0, 1.0 / 60.0);  // paused game: no progress
  EXPECT_FLOAT_EQ(overlay->Alpha(), 0.0f);
  world.StepTimes(60, 1.0 / 60.0, 1.0 / 60.0);
  EXPECT_EQ(done, 1);
}

TEST_F(FadeInOutTest, AFadeWithoutOverlayDoesNothingAndNeverCompletes) {
  auto* bare = Make("Bare")->AddComponent<FadeInOut>();
  int done = 0;
  bare->StartFadeIn(2.0f, [&] { ++done; });
  Step(60);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(bare->Fade(), nullptr);
}

TEST(FadeStrategy, StrategiesCanBeDrivenDirectly) {
  TestWorld w;
  RegisterUtilityTestTypes();
  Image* image = w.engine.CreateObject("Overlay", nullptr, true)->AddComponent<Image>();
  FadeStrategy_In in;
  int done = 0;
  // At speed 60 a single 1/60 s update covers the full range; the second FadeUpdate() must then do
  // nothing.
  in.FadeStart(image, 60.0f, [&] { ++done; });
  EXPECT_TRUE(in.IsFading());
  EXPECT_EQ(in.GetImage(), image);
  EXPECT_FLOAT_EQ(in.SpeedModifier(), 60.0f);
  w.Step();  // sets the frame time the update reads
  in.FadeUpdate();
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(in.IsFading());
  in.FadeUpdate();
  EXPECT_EQ(done, 1);
}

}  // namespace
}  // namespace zr::test
