#pragma once
// The full-screen fade: an overlay picture whose alpha rises (fade in: the screen ends covered) or falls (fade
// out: the screen ends uncovered, the overlay stays active at alpha 0) by frame time x speed per frame.
// Starting a fade replaces the running one without calling its completion.
#include <functional>
#include <memory>

#include "platform/core/Object.h"
#include "platform/ui/Graphics.h"

namespace zr {

template <class T>
class TypeBuilder;

class IFade {
 public:
  virtual ~IFade() = default;
  virtual void FadeStart(Image* image, float speedModifier, std::function<void()> onComplete) = 0;
  // Advances by the current frame's (scaled) time.
  virtual void FadeUpdate() = 0;
  virtual bool IsFading() const = 0;
};

// The common state of both strategies.
class FadeStrategyBase : public IFade {
 public:
  bool IsFading() const override { return _isFading; }
  Image* GetImage() const { return _image.Get(); }
  float SpeedModifier() const { return _speedModifier; }

 protected:
  bool _isFading = false;
  std::function<void()> _onComplete;
  Ref<Image> _image;
  float _speedModifier = 1;

  // Sets the alpha and activates the overlay's object.
  void Begin(Image* image, float speedModifier, std::function<void()> onComplete, float startAlpha);
  // Ends the fade with the alpha at `endAlpha`, then runs the completion.
  void Finish(float endAlpha);
};

class FadeStrategy_In : public FadeStrategyBase {
 public:
  void FadeStart(Image* image, float speedModifier, std::function<void()> onComplete) override;
  void FadeUpdate() override;
};

class FadeStrategy_Out : public FadeStrategyBase {
 public:
  void FadeStart(Image* image, float speedModifier, std::function<void()> onComplete) override;
  void FadeUpdate() override;
};

class FadeInOut : public Component {
 public:
  void StartFadeIn(float speed, std::function<void()> onComplete);
  void StartFadeOut(float speed, std::function<void()> onComplete);
  // Scene-callable forms without a completion.
  void StartFadeIn(float speed) { StartFadeIn(speed, nullptr); }
  void StartFadeOut(float speed) { StartFadeOut(speed, nullptr); }

  // The overlay picture.
  Image* Fade() const { return _fade.Get(); }
  void SetFade(Image* image) { _fade.Reset(image); }
  // The running fade (null before the first start).
  IFade* CurrentStrategy() const { return _fadeStrategy.get(); }

  void OnUpdate() override;
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<FadeInOut>& t);

 private:
  Ref<Image> _fade;
  std::shared_ptr<IFade> _fadeStrategy;
};

}  // namespace zr
