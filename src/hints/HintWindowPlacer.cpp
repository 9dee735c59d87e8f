#include "hints/HintWindowPlacer.h"

#include <functional>

#include "ads/GoogleAdmobManager_EscapeGame.h"
#include "hints/HintWindowController.h"
#include "hints/RewardedAdStandIn.h"
#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/scene/Resources.h"
#include "platform/ui/Widgets.h"

namespace zr {

namespace {
constexpr const char* STAND_IN_TYPE = "RewardedAdStandIn";
constexpr const char* ADS_TYPE = "GoogleAdmobManager_EscapeGame";

// Runs depth first with the parent before its children; empty child slots are skipped.
void ForEachObject(SceneObject& root, const std::function<void(SceneObject&)>& fn) {
  fn(root);
  for (auto& child : root.Children())
    if (child) ForEachObject(*child, fn);
}

// Points every listener of `event` that calls the stand-in on `standIn` at the same method of the ad component.
int Retarget(SceneEvent<>& event, SceneObject* standIn, SceneObject* ads) {
  int moved = 0;
  for (StoredListener& l : event.MutableStored())
    if (l.target.Get() == standIn && l.component == STAND_IN_TYPE) {
      l.target.Reset(ads);
      l.component = ADS_TYPE;
      ++moved;
    }
  return moved;
}

// Copies instead of moving: listeners already stored in `to` stay and come first.
void Append(SceneEvent<>& from, SceneEvent<>& to) {
  for (const StoredListener& l : from.StoredListeners()) to.MutableStored().push_back(l);
}
}  // namespace

void HintWindowPlacer::OnCreate() {
  Engine* engine = Engine::Current();
  if (!engine || _prefab.empty()) return;
  Resources& resources = Resources::Of(*engine);
  if (!resources.HasPrefab(_prefab)) {
    Log::Error("ZuraviRozorov: " + Name() + ": HintWindowPlacer._prefab: no prefab \"" + _prefab + "\" in prefabs/");
    return;
  }
  _placed.Reset(resources.Instantiate(_prefab));
  if (!_admob || !_placed) return;
  auto* ads = _admob->GetComponent<GoogleAdmobManager_EscapeGame>();
  if (!ads) {
    Log::Error("ZuraviRozorov: " + Name() + ": HintWindowPlacer._admob: \"" + _admob->Name() +
               "\" has no GoogleAdmobManager_EscapeGame; the hint window keeps its stand-in");
    return;
  }
  ConnectAds(*ads);
}

void HintWindowPlacer::ConnectAds(GoogleAdmobManager_EscapeGame& ads) {
  Engine* engine = Engine::Current();
  RewardedAdStandIn* standIn = nullptr;
  ForEachObject(*_placed, [&](SceneObject& o) {
    if (!standIn) standIn = o.GetComponent<RewardedAdStandIn>();
  });
  if (!standIn) {
    Log::Error("ZuraviRozorov: " + Name() + ": HintWindowPlacer._admob: the prefab \"" + _prefab +
               "\" has no RewardedAdStandIn to switch over");
    return;
  }
  SceneObject* standInObject = standIn->Owner();
  SceneObject* adsObject = ads.Owner();
  int moved = 0;
  ForEachObject(*_placed, [&](SceneObject& o) {
    if (auto* button = o.GetComponent<Button>()) moved += Retarget(button->OnClickEvent(), standInObject, adsObject);
    if (auto* window = o.GetComponent<HintWindowController>())
      moved += Retarget(window->OnShowHintCallbackEvent(), standInObject, adsObject);
  });
  Append(standIn->OnEarnHintRewardAdEvent(), ads.OnEarnHintRewardAdEvent());
  Append(standIn->OnEarnAnswerRewardAdEvent(), ads.OnEarnAnswerRewardAdEvent());
  Append(standIn->OnFailedRewardAdEvent(), ads.OnFailedRewardAdEvent());
  if (engine) engine->Destroy(standInObject);
  Log::Info("ZuraviRozorov: the hint window asks the level's ads (" + std::to_string(moved) + " bindings)");
}

void HintWindowPlacer::Describe(TypeBuilder<HintWindowPlacer>& t) {
  t.Doc("Places a copy of the prefab `_prefab` (default \"HintWindow\", from prefabs/) at the root of the level when "
        "the level starts: the hint button, the hint window, its confirmation window and the message dialog. With "
        "`_admob` (the level's object with its GoogleAdmobManager_EscapeGame) the copy's rewarded-ad bindings to its "
        "RewardedAdStandIn go to the level's ad component, and the stand-in is removed.");
  t.Field("_prefab", &HintWindowPlacer::_prefab);
  t.Field("_admob", &HintWindowPlacer::_admob);
}

}  // namespace zr
