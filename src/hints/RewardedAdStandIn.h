#pragma once
// Stands in for the level's rewarded-ad component where a level has none: the same two rewarded flows and the
// same three scene events, but every request is granted at once, without an ad, and says so in the log. Scenes
// bind the hint window to it exactly as to the real component, so switching over is a change of the bindings'
// target (HintWindowPlacer does it when the level names its ad component).
#include "platform/core/Object.h"
#include "platform/scene/SceneEvent.h"

namespace zr {

template <class T>
class TypeBuilder;

class RewardedAdStandIn : public Component {
 public:
  static constexpr const char* HINT_GRANTED_LINE = "RewardedAdStandIn: hint granted without an ad";
  static constexpr const char* ANSWER_GRANTED_LINE = "RewardedAdStandIn: answer granted without an ad";

  void ShowHintWithRewardAd();
  void ShowAnswerWithRewardAd();

  SceneEvent<>& OnEarnHintRewardAdEvent() { return _onEarnHintRewardAd; }
  SceneEvent<>& OnEarnAnswerRewardAdEvent() { return _onEarnAnswerRewardAd; }
  SceneEvent<>& OnFailedRewardAdEvent() { return _onFailedRewardAd; }

  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<RewardedAdStandIn>& t);

 private:
  SceneEvent<> _onEarnHintRewardAd;
  SceneEvent<> _onEarnAnswerRewardAd;
  SceneEvent<> _onFailedRewardAd;
};

}  // namespace zr
