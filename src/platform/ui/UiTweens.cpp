/*
 * Starts tweens that write to a graphic or scene object through a Ref, so a running tween never
 * holds a raw pointer to its target. Each function refuses a missing target with an empty handle,
 * then passes the engine a setter, a liveness test and the completion callback. The two that use
 * To also pass a getter, which supplies the start value.
 */
#include "platform/ui/UiTweens.h"

#include "platform/core/Object.h"
#include "platform/ui/Graphics.h"

namespace zr {

namespace {
TweenOptions Unscaled(std::function<bool()> alive, std::function<void()> onComplete) {
  TweenOptions o;
  o.time = TimeMode::Unscaled;
  o.alive = std::move(alive);
  o.onComplete = std::move(onComplete);
  return o;
}
}  // namespace

TweenHandle TweenImageAlpha(TweenEngine& tweens, Graphic* graphic, float from, float to, float duration,
                            std::function<void()> onComplete, Ease ease) {
  Ref<Graphic> target(graphic);
  if (!target) return {};
  return tweens.FromTo(
      [target](float a) {
        if (Graphic* g = target.Get()) g->SetAlpha(a);
      },
      from, to, duration, ease, Unscaled([target] { return static_cast<bool>(target); }, std::move(onComplete)));
}

TweenHandle TweenAnchoredPositionX(TweenEngine& tweens, SceneObject* object, float to, float duration, Ease ease,
                                   std::function<void()> onComplete) {
  Ref<SceneObject> target(object);
  if (!target) return {};
  return tweens.To(
      [target] {
        SceneObject* o = target.Get();
        // The zero is just a fallback for a target that is gone, and the setter then writes
        // nothing.
        return o ? o->GetTransform().AnchoredPosition().x : 0.0f;
      },
      [target](float x) {
        if (SceneObject* o = target.Get()) {
          Transform& t = o->GetTransform();
          // Y is read afresh at each step, so changes made to it while the tween runs are kept.
          t.SetAnchoredPosition({x, t.AnchoredPosition().y});
        }
      },
      to, duration, ease, Unscaled([target] { return static_cast<bool>(target); }, std::move(onComplete)));
}

TweenHandle TweenUniformScale(TweenEngine& tweens, SceneObject* object, float to, float duration, Ease ease,
                              std::function<void()> onComplete) {
  Ref<SceneObject> target(object);
  if (!target) return {};
  return tweens.To(
      [target] {
        SceneObject* o = target.Get();
        // X stands for all three axes, so a non-uniform scale becomes uniform at the first step.
        return o ? o->GetTransform().LocalScale().x : 0.0f;
      },
      [target](float s) {
        if (SceneObject* o = target.Get()) o->GetTransform().SetLocalScale({s, s, s});
      },
      to, duration, ease, Unscaled([target] { return static_cast<bool>(target); }, std::move(onComplete)));
}

}  // namespace zr
