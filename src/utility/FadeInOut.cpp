/*
 * Each StartFade call builds a fresh strategy, stores it as the running one and starts it on the
 * overlay; OnUpdate then steps that strategy once per frame until the alpha reaches its end and
 * the completion runs. The two strategies share Begin and Finish and differ in start value,
 * direction and end value. The current alpha lives in the image, not in the strategy, so each step
 * reads back what the last one wrote.
 */
#include "utility/FadeInOut.h"

#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"

namespace zr {

namespace {

// Frame-time sums in float land a hair below the whole (30 x 1/60 x 2 = 0.99999994); that counts as reached.
constexpr float ALPHA_EPSILON = 1e-5f;

// Without an engine the step is zero, so a running fade holds its alpha.
float FrameDelta() {
  Engine* e = Engine::Current();
  return e ? e->Time().Delta() : 0.0f;
}

}  // namespace

void FadeStrategyBase::Begin(Image* image, float speedModifier, std::function<void()> onComplete, float startAlpha) {
  _image.Reset(image);
  _speedModifier = speedModifier;
  _onComplete = std::move(onComplete);
  _isFading = true;
  // With a null image the fade still counts as running until the first FadeUpdate, which ends it
  // without calling the completion.
  if (image) {
    image->SetAlpha(startAlpha);
    if (SceneObject* o = image->Owner()) o->SetActive(true);
  }
}

void FadeStrategyBase::Finish(float endAlpha) {
  _isFading = false;
  if (Image* image = _image.Get()) image->SetAlpha(endAlpha);
  auto done = std::move(_onComplete);
  // A moved-from std::function is left in an unspecified state, so the member is emptied
  // explicitly. This must come before done() runs, because the completion may set up new state.
  _onComplete = nullptr;
  if (done) done();
}

void FadeStrategy_In::FadeStart(Image* image, float speedModifier, std::function<void()> onComplete) {
  Begin(image, speedModifier, std::move(onComplete), 0.0f);
}

void FadeStrategy_In::FadeUpdate() {
  if (!_isFading) return;
  Image* image = _image.Get();
  if (!image) {
    _isFading = false;  // the overlay is gone: nothing left to cover the screen with
    return;
  }
  // At speed 2 and 1/60 s per frame this adds about 0.033, so the overlay is opaque after 30
  // frames, or half a second.
  float alpha = image->Alpha() + FrameDelta() * _speedModifier;
  if (alpha + ALPHA_EPSILON >= 1.0f) {
    Finish(1.0f);
    return;
  }
  image->SetAlpha(alpha);
}

void FadeStrategy_Out::FadeStart(Image* image, float speedModifier, std::function<void()> onComplete) {
  Begin(image, speedModifier, std::move(onComplete), 1.0f);
}

void FadeStrategy_Out::FadeUpdate() {
  if (!_isFading) return;
  Image* image = _image.Get();
  if (!image) {
    _isFading = false;
    return;
  }
  float alpha = image->Alpha() - FrameDelta() * _speedModifier;
  if (alpha - ALPHA_EPSILON <= 0.0f) {
    Finish(0.0f);
    return;
  }
  image->SetAlpha(alpha);
}

void FadeInOut::StartFadeIn(float speed, std::function<void()> onComplete) {
  auto strategy = std::make_shared<FadeStrategy_In>();
  _fadeStrategy = strategy;
  strategy->FadeStart(_fade.Get(), speed, std::move(onComplete));
}

void FadeInOut::StartFadeOut(float speed, std::function<void()> onComplete) {
  auto strategy = std::make_shared<FadeStrategy_Out>();
  _fadeStrategy = strategy;
  strategy->FadeStart(_fade.Get(), speed, std::move(onComplete));
}

void FadeInOut::OnUpdate() {
  // Keep the strategy alive through its update: its completion may start the next fade.
  std::shared_ptr<IFade> current = _fadeStrategy;
  if (current) current->FadeUpdate();
}

void FadeInOut::Describe(TypeBuilder<FadeInOut>& t) {
  t.Doc("Full-screen fade in and out over an overlay picture.");
  t.Field("_fade", &FadeInOut::_fade);
  // StartFadeIn is overloaded, so the cast is needed to pick the one-argument form.
  t.Method("StartFadeIn", static_cast<void (FadeInOut::*)(float)>(&FadeInOut::StartFadeIn));
  t.Method("StartFadeOut", static_cast<void (FadeInOut::*)(float)>(&FadeInOut::StartFadeOut));
}

}  // namespace zr
