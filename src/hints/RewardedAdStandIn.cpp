/*
 * Answers each reward request within the same call: it logs the grant and then raises the matching
 * earn event, with no waiting and no failure path.
 */
#include "hints/RewardedAdStandIn.h"

#include "platform/core/Log.h"
#include "platform/scene/Registry.h"

namespace zr {

void RewardedAdStandIn::ShowHintWithRewardAd() {
  Log::Info(HINT_GRANTED_LINE);
  _onEarnHintRewardAd.Invoke();
}

void RewardedAdStandIn::ShowAnswerWithRewardAd() {
  Log::Info(ANSWER_GRANTED_LINE);
  _onEarnAnswerRewardAd.Invoke();
}

void RewardedAdStandIn::Describe(TypeBuilder<RewardedAdStandIn>& t) {
  t.Doc("A stand-in for the level's rewarded-ad component: ShowHintWithRewardAd and ShowAnswerWithRewardAd grant "
        "at once, without an ad (a log line says so), raising `_onEarnHintRewardAd` or `_onEarnAnswerRewardAd`. "
        "`_onFailedRewardAd` is there for the same bindings as the real component and is never raised.");
  t.Field("_onEarnHintRewardAd", &RewardedAdStandIn::_onEarnHintRewardAd);
  t.Field("_onEarnAnswerRewardAd", &RewardedAdStandIn::_onEarnAnswerRewardAd);
  t.Field("_onFailedRewardAd", &RewardedAdStandIn::_onFailedRewardAd);
  // Bindings reach these two methods by name, so the names have to stay equal to those of the real
  // ad component, or a retargeted listener would not find its method.
  t.Method("ShowHintWithRewardAd", &RewardedAdStandIn::ShowHintWithRewardAd);
  t.Method("ShowAnswerWithRewardAd", &RewardedAdStandIn::ShowAnswerWithRewardAd);
}

}  // namespace zr
