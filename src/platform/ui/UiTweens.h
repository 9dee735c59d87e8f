#pragma once
// Typed tweens of user-interface state over the engine's tween library. All run in unscaled time and stop
// silently (no further change, no completion) once their target is destroyed. Each returns the tween's handle
// (inactive when the target is already gone).
#include <functional>

#include "platform/tween/TweenEngine.h"

namespace zr {

class Graphic;
class SceneObject;

// Alpha of a graphic's colour (images, raw images, texts) from `from`, applied at once, to `to`.
TweenHandle TweenImageAlpha(TweenEngine& tweens, Graphic* graphic, float from, float to, float duration,
                            std::function<void()> onComplete = {}, Ease ease = DEFAULT_EASE);

// X of a rectangle transform's anchored position, from its value when the tween starts to `to`.
TweenHandle TweenAnchoredPositionX(TweenEngine& tweens, SceneObject* target, float to, float duration,
                                   Ease ease = DEFAULT_EASE, std::function<void()> onComplete = {});

// Uniform local scale (x = y = z), from the current x scale when the tween starts to `to`.
TweenHandle TweenUniformScale(TweenEngine& tweens, SceneObject* target, float to, float duration,
                              Ease ease = DEFAULT_EASE, std::function<void()> onComplete = {});

}  // namespace zr
